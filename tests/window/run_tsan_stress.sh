#!/usr/bin/env bash
# The window stress test built with ThreadSanitizer (the tsan preset, build-tsan), run under the
# caller's X display or a private Xvfb.
# Any data race or lock-order inversion in our code fails it; it takes about two minutes on two
# cores, most of it the build.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$source_dir/build-tsan"

cmake --preset tsan -S "$source_dir" >/dev/null
cmake --build "$build_dir" --target play_window_stress_test

# Qt is not built with the sanitizer: its own locks are invisible to it, so what Qt's code
# touches is left out, while every access of ours is still checked.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1"
"$source_dir/scripts/with_xvfb.sh" "$build_dir/tests/window/play_window_stress_test"
