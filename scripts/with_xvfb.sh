#!/usr/bin/env bash
# Runs a command with an X display: the caller's, or a private Xvfb started for it, with a
# screen of VELMORA_XVFB_SCREEN (width x height x depth; 1024x768x24 unless set). With
# --private, always a private Xvfb: the tests that press keys or take the focus run each on a
# server of its own, so that they can run side by side (CTest starts them through this script).
# Without Xvfb installed, --private runs the command as it is, and tests that need a display
# then skip or use the caller's.
#   scripts/with_xvfb.sh [--private] <command> [<argument>...]
# -noreset: the server would otherwise reset whenever its last client leaves, as happens
# between tests, and refuse connections for a moment. -displayfd: the server picks a free
# display number itself, so that servers started at the same moment never take the same one.
set -euo pipefail

private=false
if [[ ${1:-} == --private ]]; then
    private=true
    shift
fi

if ! $private && [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi
if $private && ! command -v Xvfb >/dev/null; then
    echo "with_xvfb.sh: Xvfb is not installed; running without a private X server" >&2
    exec "$@"
fi

number_file=$(mktemp "${TMPDIR:-/tmp}/velmora-xvfb-XXXXXX")
Xvfb -displayfd 3 -screen 0 "${VELMORA_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
    3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$number_file"' EXIT
# The server writes its display number once it accepts connections.
for _ in $(seq 400); do
    [[ -s $number_file ]] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "with_xvfb.sh: Xvfb ended before it took a display" >&2
        exit 1
    fi
    sleep 0.05
done
if [[ ! -s $number_file ]]; then
    echo "with_xvfb.sh: Xvfb took no display within 20 s" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$number_file")"
"$@"
