#!/usr/bin/env bash
# Cross-builds both editions for 64-bit Windows with MinGW-w64 and a static Qt of our own
# (scripts/windows/build_qt.sh, cached outside the clone) and runs their tests under Wine: the
# core's, the platform layer's, the Windows-only ones and Velmora.exe driven through its
# standard input and output without a display; then the window edition on a private Xvfb.
# Installs what is missing with apt-get. Leaves the folder that a Windows player downloads,
# and its zip, in build-windows/ (scripts/windows/make_download.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

build="build-windows"
# A Chinese font for Wine, which Windows has of its own: without it the window's texts are
# boxes and its layout is not the one players see; ImageMagick takes pictures of the screen.
packages=(
    cmake ninja-build python3 nlohmann-json3-dev googletest
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 xvfb xdotool x11-utils
    fonts-wqy-microhei imagemagick
)
scripts/install_deps.sh "${packages[@]}"
qt=$(scripts/windows/build_qt.sh | tail -n 1)
rtmidi=$(scripts/windows/build_rtmidi.sh | tail -n 1)

# The input record must match the system's on 32-bit Windows too, where pointers are 4 bytes:
# its static_asserts are checked by compiling it for i686.
i686-w64-mingw32-g++-posix -std=c++17 -fsyntax-only -Iplatform/include -Isystem_types/include \
    platform/windows/key_input.cpp

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DVELMORA_WINDOWS_QT="$qt" -DVELMORA_WINDOWS_RTMIDI="$rtmidi" -DVELMORA_BUILD_BENCH=OFF
cmake --build "$build"

# Wine names Unix files in the locale's character set: UTF-8 keeps Chinese names whole. Its
# null display driver serves: the tests need no X server. One wine server for the whole run
# saves starting one per test program; the system's services and the desktop process start
# before the tests, with their output in a log, since the test runner would otherwise wait
# for each of them to end.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEPREFIX="$PWD/$build/wineprefix"
unset DISPLAY
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
mkdir -p "$WINEPREFIX"
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot --init </dev/null >"$build/wine.log" 2>&1
# The display's scale (LogPixels, 96 at 100 %), which the window edition follows; set in the
# user's and the machine's settings as Windows keeps it, and read by a wine server that starts
# after it is set. The tests start at 100 %, whatever an earlier run of this script left.
set_display_dpi() {
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
        </dev/null >>"$build/wine.log" 2>&1
    "$wine" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >>"$build/wine.log" 2>&1
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
}
set_display_dpi 96
"$wineserver" -p
scripts/windows/start_desktop_keeper.sh "$wine" "$build"

ctest --test-dir "$build" --output-on-failure --timeout 300 -LE wine_display

# The window edition needs a display: Wine's X11 driver on a private Xvfb, with no window
# manager, so that its windows are X windows that xdotool can click. The wine server is
# started again so that its desktop takes the display.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
scripts/with_xvfb.sh bash -c '
    "$1" -p
    scripts/windows/start_desktop_keeper.sh "$2" "$3"
    ctest --test-dir "$3" --output-on-failure --timeout 900 -L "^wine_display\$"
' -- "$wineserver" "$wine" "$build"

# The window edition at 100, 150 and 200 %, each with a wine server started at that scale, on
# a screen large enough for the window at 200 %.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
for dpi in 96 144 192; do
    set_display_dpi "$dpi"
    VELMORA_XVFB_SCREEN=1600x1200x24 scripts/with_xvfb.sh bash -c '
        "$1" -p
        scripts/windows/start_desktop_keeper.sh "$2" "$3"
        status=0
        ctest --test-dir "$3" --output-on-failure --timeout 600 -L "^wine_display_dpi_$4\$" ||
            status=$?
        "$1" -k 2>/dev/null || true
        "$1" -w
        exit "$status"
    ' -- "$wineserver" "$wine" "$build" "$dpi"
done

scripts/windows/make_download.sh "$build"
