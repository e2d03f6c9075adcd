#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with MinGW-w64 what needs no Qt (the core, the platform layer
# and the console edition Velmora.exe) and runs their tests under Wine: the core's, the
# platform layer's, the Windows-only ones, and Velmora.exe itself driven through its standard
# input and output. Installs what is missing with apt-get. Leaves the folder that a Windows
# player can download and run in build-windows/Velmora-windows.
set -euo pipefail
cd "$(dirname "$0")/../.."

build="build-windows"
packages=(
    cmake ninja-build python3 nlohmann-json3-dev googletest
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64
)
scripts/install_deps.sh "${packages[@]}"

# The input record must match the system's on 32-bit Windows too, where pointers are 4 bytes:
# its static_asserts are checked by compiling it for i686.
i686-w64-mingw32-g++-posix -std=c++17 -fsyntax-only -Iplatform/include \
    platform/windows/key_input.cpp

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DVELMORA_WITH_QT=OFF -DVELMORA_BUILD_BENCH=OFF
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
"$wine" "$build/tests/windows/wine_desktop_keeper.exe" 3600 </dev/null >>"$build/wine.log" 2>&1 &

ctest --test-dir "$build" --output-on-failure --timeout 300

# What a player downloads: Velmora.exe with midi/ and icon.ico, and no DLL but the system's.
cmake --install "$build" --prefix "$build/Velmora-windows"
imports=$(x86_64-w64-mingw32-objdump -p "$build/Velmora-windows/Velmora.exe" |
    sed -n 's/^\s*DLL Name: //p')
for dll in $imports; do
    case "${dll,,}" in
        kernel32.dll | user32.dll | shell32.dll | winmm.dll | msvcrt.dll | advapi32.dll) ;;
        *)
            echo "Velmora.exe needs $dll, which Windows does not ship" >&2
            exit 1
            ;;
    esac
done
echo "Windows console edition: $build/Velmora-windows"
