#!/usr/bin/env bash
# Runs every test: the Release suite (unit, host and editor tests under a virtual
# display), the same suites under AddressSanitizer and UndefinedBehaviourSanitizer with
# a bounded fuzzing run of the state reader, the thread tests under ThreadSanitizer,
# and a short smoke run of the benchmarks.
#
# The builds here are test builds: the plug-in inside them sends its update check to a
# port on loopback that the tests serve (see formats/Tessaphone.cmake). Every test,
# fuzzing and benchmark run goes through scripts/offline.sh, where nothing but loopback
# exists and any attempt to reach further fails the run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
fuzz_seconds="${TESSAPHONE_FUZZ_SECONDS:-60}"
offline="$root/scripts/offline.sh"

bash "$root/scripts/deps.sh"

# Sanitizer reports name their frames through the symbolizer of the clang that built them.
clang_major="$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)"
symbolizer="/usr/bin/llvm-symbolizer-$clang_major"

if [[ ! -x "$symbolizer" ]]; then
    echo "no $symbolizer for clang $clang_major: sanitizer reports would be unreadable" >&2
    exit 1
fi

run_offline() # command [arguments...]
{
    "$offline" xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}

run_ctest() # build-dir [ctest arguments...]
{
    local dir="$1"; shift
    (cd "$dir" && run_offline ctest --output-on-failure -j "$jobs" "$@")
}

echo "== Loopback only"
"$offline" --self-check

echo "== Release"
release="$root/build/tests"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTESSAPHONE_BUILD_TESTS=ON -DTESSAPHONE_BUILD_BENCH=ON
cmake --build "$release" -j "$jobs"
run_ctest "$release"

echo "== Benchmarks (smoke run; see README for a full run)"
run_offline "$release/bench/TessaphoneBench" --benchmark_min_time=0.01 > "$release/bench-smoke.txt"
tail -n 3 "$release/bench-smoke.txt"

echo "== AddressSanitizer + UndefinedBehaviourSanitizer"
asan="$root/build/asan"
CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSAPHONE_SANITIZE=address,undefined -DTESSAPHONE_FUZZ=ON -DTESSAPHONE_BUILD_BENCH=OFF
cmake --build "$asan" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:external_symbolizer_path=$symbolizer"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp:external_symbolizer_path=$symbolizer"
run_ctest "$asan" -LE thread
"$offline" bash "$root/scripts/fuzz.sh" "$asan" "$fuzz_seconds"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== ThreadSanitizer"
tsan="$root/build/tsan"
CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSAPHONE_SANITIZE=thread -DTESSAPHONE_BUILD_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target TessaphoneThreadTests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp:external_symbolizer_path=$symbolizer"
run_ctest "$tsan" -L thread
unset TSAN_OPTIONS
