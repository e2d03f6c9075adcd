#!/usr/bin/env bash
# Installs what is missing, builds the console edition and plays the demo tune that ships in
# midi/. At a terminal you pick the file yourself (0); otherwise the first file is played.
# The keys go to a private Xvfb, so nothing is typed into your windows; with --here they go to
# your own display ($DISPLAY), into whichever window has the focus.
#   scripts/demo.sh [--here]
set -euo pipefail
cd "$(dirname "$0")/.."

here=false
case "${1:-}" in
    "") ;;
    --here) here=true ;;
    *)
        echo "usage: scripts/demo.sh [--here]" >&2
        exit 2
        ;;
esac
if $here && [[ -z "${DISPLAY:-}" ]]; then
    echo "scripts/demo.sh --here: DISPLAY is not set, so there is no display of yours to play into" >&2
    exit 2
fi

scripts/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target velmora_console

# The program reads midi/ and configure.json from its working folder.
workdir="build/demo"
mkdir -p "$workdir"
rm -rf "$workdir/midi"
cp -r midi "$workdir/midi"
velmora="$PWD/build/console/Velmora"
cd "$workdir"

if $here; then
    echo "The demo tune plays into your display $DISPLAY: its keys go to whichever window has the focus."
else
    unset DISPLAY  # scripts/with_xvfb.sh then starts a private X server
fi

if [[ -t 0 ]]; then
    exec ../../scripts/with_xvfb.sh "$velmora"
fi
# Not at a terminal: take the default settings on a first run (six empty answers), pick file 0,
# keep the input open for the tune's length, then end the program.
answers="0"
[[ -e configure.json ]] || answers=$'\n\n\n\n\n\n0'
../../scripts/with_xvfb.sh bash -c '
    (echo "$1"; sleep 20) | "$0" &
    player=$!
    sleep 20
    kill -TERM "$player" 2>/dev/null || true  # a background job ignores SIGINT
    wait "$player" 2>/dev/null || true
' "$velmora" "$answers"
