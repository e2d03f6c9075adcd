#!/usr/bin/env bash
# Starts Wine's desktop keeper (tests/windows/wine_desktop_keeper.cpp) in the background and
# returns once it holds the desktop. A test program started before then would start the
# desktop process itself, which inherits its output and holds up the test runner until it
# ends: on a busy machine, with a fresh Wine prefix, that took longer than a test's listing
# may take.
#   scripts/windows/start_desktop_keeper.sh <wine> <build folder>
set -euo pipefail
wine=$1
build=$2
ready="$build/desktop_keeper.out"
rm -f "$ready"
"$wine" "$build/tests/windows/wine_desktop_keeper.exe" 3600 </dev/null >"$ready" 2>>"$build/wine.log" &
for _ in $(seq 600); do
    if grep -q '^ready' "$ready" 2>/dev/null; then
        exit 0
    fi
    sleep 0.2
done
echo "start_desktop_keeper.sh: Wine's desktop did not start within 120 s (see $build/wine.log)" >&2
exit 1
