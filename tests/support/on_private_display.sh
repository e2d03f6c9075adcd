#!/usr/bin/env bash
# Runs a test program on an X server of its own, which it ends with the program: CTest starts
# the programs that velmora_run_on_private_display names through this script.
exec "$(dirname "$0")/../../scripts/with_xvfb.sh" --private "$@"
