#!/usr/bin/env bash
# Makes what a Windows player downloads from a cross-build folder (scripts/windows/cross_test.sh
# makes one): the folder <build>/Velmora-windows with both editions, midi\小星星.mid, icon.ico
# and 说明.txt, and its zip <build>/Velmora-windows.zip. Fails when either program imports a
# DLL that is neither in the folder nor one that Windows itself ships.
#   scripts/windows/make_download.sh [build-windows]
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${1:-build-windows}"
folder="$build/Velmora-windows"
rm -rf "$folder" "$folder.zip"
cmake --install "$build" --prefix "$folder" --strip >/dev/null
install -m 644 scripts/windows/说明.txt "$folder/说明.txt"
# Notepad and every other Windows editor read a text with CR LF line ends.
sed -i 's/$/\r/' "$folder/说明.txt"

# The DLLs of Windows 10 and 11 that the programs may import; anything else must be in the
# folder, or a bare Windows could not start the program.
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll d2d1.dll d3d11.dll d3d9.dll dwmapi.dll \
dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll mpr.dll msvcrt.dll netapi32.dll \
ole32.dll oleaut32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll userenv.dll \
uxtheme.dll version.dll winmm.dll winspool.drv ws2_32.dll wtsapi32.dll "
for program in "$folder"/*.exe; do
    imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
    for dll in $imports; do
        lower="${dll,,}"
        if [[ "$system_dlls" == *" $lower "* || "$lower" == api-ms-win-* ]]; then
            continue
        fi
        if [[ -n "$(find "$folder" -maxdepth 1 -iname "$dll")" ]]; then
            continue
        fi
        echo "make_download.sh: $(basename "$program") needs $dll, which is neither in" \
            "the folder nor part of Windows" >&2
        exit 1
    done
done

# The names stay Chinese in the zip: Python marks them as UTF-8, as Windows' Explorer expects.
(cd "$build" && python3 -m zipfile -c Velmora-windows.zip Velmora-windows)
echo "Windows download: $folder and $folder.zip"
ls -l "$folder" "$folder.zip" | sed 's/^/  /'
