#!/usr/bin/env bash
# Live play's latency from a MIDI keyboard's write to the key-down at a focused X window,
# through the real console edition, beside the JACK MIDI path alone and the part inside
# Velmora (bench/live_latency.cpp). Starts a JACK server of its own on the dummy driver with
# 64-frame periods at 48 kHz (1.3 ms, as a player would set it for live play) and a private X
# server. Pass a build folder configured with -DCMAKE_BUILD_TYPE=Release in which
# velmora_bench_live and velmora_console are built.
#   bench/run_live_benchmark.sh <build folder> [notes]
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "用法：bench/run_live_benchmark.sh <构建文件夹> [音符数]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
notes=${2:-300}
repo=$(cd "$(dirname "$0")/.." && pwd)

export JACK_DEFAULT_SERVER="velmora-bench"
export JACK_NO_AUDIO_RESERVATION=1
log=$(mktemp)
jackd --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 >"$log" 2>&1 &
jackd_pid=$!
trap 'kill "$jackd_pid" 2>/dev/null || true; wait "$jackd_pid" 2>/dev/null || true; rm -f "$log"' EXIT
jack_wait --wait --timeout 20 >/dev/null

"$repo/scripts/with_xvfb.sh" "$build/bench/velmora_bench_live" "$build/console/Velmora" "$notes"
