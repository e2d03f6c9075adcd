#!/usr/bin/env bash
# Every test built with AddressSanitizer and UBSan (the asan preset, build-asan) and run under
# an X display; then, built with ThreadSanitizer (the tsan preset, build-tsan), the player
# thread tests, live play's inbox, the hotkey facility's tests, the window edition closed by
# its frame during a play, and the window stress test. Any sanitizer report fails the test it
# comes from, and so the script. About 8 minutes on two cores from clean build folders.
#   scripts/sanitizers.sh [asan|tsan]   (both when not given)
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
cd "$source_dir"
what="${1:-all}"
source scripts/test_jobs.sh
# The window edition draws no OpenGL. Where Mesa is installed (Wine brings it), Qt's xcb plugin
# would still set up GLX for every window, and Mesa's driver loader keeps a buffer it never
# frees, which LeakSanitizer reports against the program.
export QT_XCB_GL_INTEGRATION=none

if [[ $what == all || $what == asan ]]; then
    cmake --preset asan >/dev/null
    cmake --build build-asan
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$source_dir/scripts/lsan_suppressions.txt"
    scripts/with_xvfb.sh ctest --test-dir build-asan --output-on-failure --timeout 600 \
        -j"$test_jobs"
    unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
fi

if [[ $what == all || $what == tsan ]]; then
    cmake --preset tsan >/dev/null
    # Everything that the runs below need, in one build.
    cmake --build build-tsan --target play_thread_test live_play_test hotkey_service_test \
        global_hotkey_test window_e2e_test play_window_stress_test
    # Qt is not built with the sanitizer: what its code touches is left out, while every
    # access of ours is still checked. A report ends the process with status 66, which the
    # end-to-end test sees as an unclean end of the window edition.
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1"
    build-tsan/tests/window/play_thread_test
    # Live play: the input's thread delivering notes to the striking thread.
    build-tsan/tests/core/live_play_test
    # The hotkey's thread and its task queue, then against the player's presses, which it
    # counts out of the chord.
    build-tsan/tests/platform/hotkey_service_test
    scripts/with_xvfb.sh build-tsan/tests/window/global_hotkey_test
    # The window closed by its frame in the middle of a play, a few times over.
    scripts/with_xvfb.sh build-tsan/tests/window/window_e2e_test \
        --gtest_filter='*ClosingTheWindowDuringAPlay*' --gtest_repeat=5
    tests/window/run_tsan_stress.sh
fi
