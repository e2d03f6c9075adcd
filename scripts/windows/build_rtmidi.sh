#!/usr/bin/env bash
# Builds RtMidi for 64-bit Windows (WinMM) from Debian's rtmidi source package with the
# MinGW-w64 posix cross compiler: a static library that the programs link, so that the
# download holds no RtMidi DLL. Debian packages no RtMidi for MinGW.
#
# The result is cached outside the clone, in a folder named by the source version, the
# compiler and the build flags, so a machine that built it once does not build it again:
#   ${VELMORA_RTMIDI_CACHE:-/var/cache/velmora}/rtmidi-<version>-win64-<hash>
# Prints that folder (include/RtMidi.h, lib/librtmidi.a) as its last line. Takes seconds. The
# machine's own apt sources are left untouched: the source package is reached through a
# private apt configuration (scripts/windows/debian_source.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install_deps.sh dpkg-dev xz-utils g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64

cache="${VELMORA_RTMIDI_CACHE:-/var/cache/velmora}"
source_package=rtmidi
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

compiler=x86_64-w64-mingw32-g++-posix
# UNICODE: the device names come from the wide-character calls, whatever the code page.
flags=(-std=c++17 -O2 -D__WINDOWS_MM__ -DUNICODE -D_UNICODE -DNDEBUG)

key=$(printf '%s\n' "$($compiler --version | head -n 1)" "${flags[@]}" | sha256sum | cut -c1-12)

# The newest source version decides the folder; without the archive, a build made earlier with
# the same compiler and flags serves.
source scripts/windows/debian_source.sh
debian_source_find "$source_package" "$cache" rtmidi RtMidi "$key" lib/librtmidi.a

work=$(mktemp -d "$cache/work-rtmidi-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "Building RtMidi $version for Windows in $work" >&2
debian_source_fetch "$source_package" "$version" "$work" rtmidi

mkdir -p "$work/stage/include" "$work/stage/lib"
"$compiler" "${flags[@]}" -c "$work/rtmidi/RtMidi.cpp" -o "$work/RtMidi.o"
x86_64-w64-mingw32-ar rcs "$work/stage/lib/librtmidi.a" "$work/RtMidi.o"
install -m 644 "$work/rtmidi/RtMidi.h" "$work/stage/include/RtMidi.h"
# Moved into place at once, so an interrupted run never leaves a folder that looks complete.
rm -rf "$prefix"
mv "$work/stage" "$prefix"
echo "RtMidi for Windows built: $prefix" >&2
echo "$prefix"
