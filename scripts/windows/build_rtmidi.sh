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
# private apt configuration, as scripts/windows/build_qt.sh reaches Qt's.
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

apt_dir="$cache/apt-rtmidi"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial"
system_sources=/etc/apt/sources.list.d/debian.sources
if [[ -f "$system_sources" ]]; then
    sed 's/^Types: deb$/Types: deb-src/' "$system_sources" >"$apt_dir/sources.list.d/debian-src.sources"
else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/debian-src.list"
fi
apt_options=(
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
)
key=$(printf '%s\n' "$($compiler --version | head -n 1)" "${flags[@]}" | sha256sum | cut -c1-12)

# The newest source version decides the folder; without the archive, a build made earlier with
# the same compiler and flags serves.
if ! apt-get "${apt_options[@]}" update -qq; then
    cached=$(ls -d "$cache"/rtmidi-*-win64-"$key" 2>/dev/null | sort -V | tail -n 1)
    if [[ -n "$cached" && -f "$cached/lib/librtmidi.a" ]]; then
        echo "Debian's archive cannot be reached; RtMidi for Windows from the cache: $cached" >&2
        echo "$cached"
        exit 0
    fi
    echo "build_rtmidi.sh: Debian's archive cannot be reached and no RtMidi for Windows is cached" >&2
    exit 1
fi
version=$(apt-cache "${apt_options[@]}" showsrc "$source_package" |
    sed -n 's/^Version: //p' | sort -V | tail -n 1)
if [[ -z "$version" ]]; then
    echo "build_rtmidi.sh: apt offers no source package $source_package" >&2
    exit 1
fi
prefix="$cache/rtmidi-${version}-win64-${key}"
if [[ -f "$prefix/lib/librtmidi.a" ]]; then
    echo "RtMidi for Windows is cached: $prefix" >&2
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "$cache/work-rtmidi-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "Building RtMidi $version for Windows in $work" >&2
# apt checks the downloaded files against the archive's signed index.
(cd "$work" &&
    apt-get "${apt_options[@]}" source --download-only "$source_package=$version" >/dev/null 2>&1 &&
    dpkg-source -x ./*.dsc rtmidi >/dev/null 2>&1)

mkdir -p "$work/stage/include" "$work/stage/lib"
"$compiler" "${flags[@]}" -c "$work/rtmidi/RtMidi.cpp" -o "$work/RtMidi.o"
x86_64-w64-mingw32-ar rcs "$work/stage/lib/librtmidi.a" "$work/RtMidi.o"
install -m 644 "$work/rtmidi/RtMidi.h" "$work/stage/include/RtMidi.h"
# Moved into place at once, so an interrupted run never leaves a folder that looks complete.
rm -rf "$prefix"
mv "$work/stage" "$prefix"
echo "RtMidi for Windows built: $prefix" >&2
echo "$prefix"
