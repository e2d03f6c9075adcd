#!/usr/bin/env bash
# Runs a command with an X display: the caller's, or a private Xvfb started for it, with a
# screen of VELMORA_XVFB_SCREEN (width x height x depth; 1024x768x24 unless set).
# -noreset: the server would otherwise reset whenever its last client leaves, as happens
# between tests, and refuse connections for a moment.
set -euo pipefail

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi

for number in $(seq 90 120); do
    [[ -e "/tmp/.X${number}-lock" || -e "/tmp/.X11-unix/X${number}" ]] || break
done
Xvfb ":${number}" -screen 0 "${VELMORA_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":${number}"
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
done
"$@"
