#!/usr/bin/env bash
# Builds Tessaphone.vst3 (Release), installs it into ~/.vst3 where VST3 hosts look for
# it, and renders a short demo through the installed plug-in in both modes.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
jobs="$(nproc)"

bash "$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTESSAPHONE_BUILD_TESTS=OFF -DTESSAPHONE_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs" --target Tessaphone_VST3 TessaphoneRender

bundle="$build/Tessaphone_artefacts/Release/VST3/Tessaphone.vst3"

# The plug-in as shipped asks the maker's own server for updates; only test builds
# (scripts/test.sh, in build/tests) ask a port on loopback.
if grep -qaF "http://127.0.0.1:" "$bundle"/Contents/*/Tessaphone.so; then
    echo "the built plug-in would send its update check to loopback: reconfigure $build" >&2
    exit 1
fi

installed="$HOME/.vst3/Tessaphone.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -R "$bundle" "$installed"
echo "Installed $installed"

demo="$root/build/demo"
mkdir -p "$demo"
render="$build/tools/TessaphoneRender"
"$render" --bundle "$installed" --out "$demo/tessaphone-cut.wav"
"$render" --bundle "$installed" --set Reverb=On --out "$demo/tessaphone-reverberated.wav"
echo "Demo renders: $demo/tessaphone-cut.wav and $demo/tessaphone-reverberated.wav"
