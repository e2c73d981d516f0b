#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

# clang 14 is Debian 12's clang: its sanitizer runtimes and the symbolizer that names the
# frames in their reports come from the packages of the same version. iproute2 and
# procps set up the loopback-only namespace that the tests run in (scripts/offline.sh).
packages=(
    cmake g++ clang libclang-rt-14-dev llvm-14 pkg-config ninja-build
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth iproute2 procps
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
