#!/usr/bin/env bash
# Runs every test: the Release suite (unit, host and editor tests under a virtual
# display), the same suites under AddressSanitizer and UndefinedBehaviourSanitizer with
# a bounded fuzzing run of the state reader, the thread tests under ThreadSanitizer,
# and a short smoke run of the benchmarks.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
fuzz_seconds="${TESSAPHONE_FUZZ_SECONDS:-60}"

bash "$root/scripts/deps.sh"

run_ctest() # build-dir [ctest arguments...]
{
    local dir="$1"; shift
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" "$@")
}

echo "== Release"
release="$root/build/release"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTESSAPHONE_BUILD_TESTS=ON -DTESSAPHONE_BUILD_BENCH=ON
cmake --build "$release" -j "$jobs"
run_ctest "$release"

echo "== Benchmarks (smoke run; see README for a full run)"
"$release/bench/TessaphoneBench" --benchmark_min_time=0.01 > "$release/bench-smoke.txt"
tail -n 3 "$release/bench-smoke.txt"

echo "== AddressSanitizer + UndefinedBehaviourSanitizer"
asan="$root/build/asan"
CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSAPHONE_SANITIZE=address,undefined -DTESSAPHONE_FUZZ=ON -DTESSAPHONE_BUILD_BENCH=OFF
cmake --build "$asan" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
run_ctest "$asan" -LE thread
bash "$root/scripts/fuzz.sh" "$asan" "$fuzz_seconds"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== ThreadSanitizer"
tsan="$root/build/tsan"
CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSAPHONE_SANITIZE=thread -DTESSAPHONE_BUILD_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target TessaphoneThreadTests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
run_ctest "$tsan" -L thread
unset TSAN_OPTIONS
