#!/bin/sh
# What the menu entries start, in a terminal: one edition of Velmora in the user's own folder
# ~/Velmora, whose midi/ gets the demo tune on the first start.
#   start_from_menu.sh console|window
set -eu

case "${1:-}" in
    console) program="@VELMORA_BINDIR@/Velmora" ;;
    window) program="@VELMORA_BINDIR@/Velmora（窗口版）" ;;
    *)
        echo "用法：$0 console|window" >&2
        exit 2
        ;;
esac

folder="$HOME/Velmora"
if [ ! -d "$folder/midi" ]; then
    mkdir -p "$folder/midi"
    cp "@VELMORA_DATADIR@/小星星.mid" "$folder/midi/"
fi
cd "$folder"
exec "$program"
