#!/usr/bin/env bash
# Every test built with AddressSanitizer and UBSan (the asan preset, build-asan) and run under
# an X display; then the player thread and window stress tests built with ThreadSanitizer
# (the tsan preset, build-tsan). Any sanitizer report fails the test it comes from, and so
# the script. About 6 minutes on two cores, most of it the two builds.
#   scripts/sanitizers.sh [asan|tsan]   (both when not given)
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
cd "$source_dir"
what="${1:-all}"

if [[ $what == all || $what == asan ]]; then
    cmake --preset asan >/dev/null
    cmake --build build-asan
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$source_dir/scripts/lsan_suppressions.txt"
    scripts/with_xvfb.sh ctest --test-dir build-asan --output-on-failure --timeout 600
    unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
fi

if [[ $what == all || $what == tsan ]]; then
    cmake --preset tsan >/dev/null
    cmake --build build-tsan --target play_thread_test
    # Qt is not built with the sanitizer: what its code touches is left out, while every
    # access of ours is still checked.
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1" \
        build-tsan/tests/core/play_thread_test
    tests/window/run_tsan_stress.sh "$source_dir/build-tsan"
fi
