#!/usr/bin/env bash
# Runs the state fuzzer for a bounded time: scripts/fuzz.sh BUILD_DIR SECONDS
#
# BUILD_DIR is a clang build configured with -DTESSAPHONE_FUZZ=ON and, for the run to
# mean anything, -DTESSAPHONE_SANITIZE=address,undefined (scripts/test.sh makes one).
# The fuzzer starts from the committed seeds in tests/fuzz/corpus, the inputs of earlier
# findings in tests/fuzz/regressions and whatever earlier runs in this build folder
# found. It fails on a crash, a sanitizer finding, a leak, a broken invariant of the
# target, an input that runs longer than the per-input timeout, or running out of memory.
# Reproducers are left in BUILD_DIR/fuzz/artifacts.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
fuzzer="$build/tests/fuzz/TessaphoneStateFuzzer"

if [[ ! -x "$fuzzer" ]]; then
    echo "no fuzzer at $fuzzer: configure with CC=clang CXX=clang++ -DTESSAPHONE_FUZZ=ON and build" >&2
    exit 2
fi

work="$build/fuzz"
corpus="$work/corpus"
artifacts="$work/artifacts"
mkdir -p "$corpus" "$artifacts"

# Leak detection stays on; abort_on_error turns every finding into a failing exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp}"

echo "== State fuzzer: $seconds s"
status=0
"$fuzzer" "$corpus" "$root/tests/fuzz/corpus" "$root/tests/fuzz/regressions" \
    -dict="$root/tests/fuzz/state.dict" \
    -max_total_time="$seconds" \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -max_len=65536 \
    -detect_leaks=1 \
    -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    > "$work/last-run.log" 2>&1 || status=$?

tail -n 25 "$work/last-run.log"

if [[ $status -ne 0 ]]; then
    echo "State fuzzer failed (exit $status); full log: $work/last-run.log; reproducers: $artifacts" >&2
    exit 1
fi

echo "State fuzzer: no findings in $seconds s"
