#!/usr/bin/env bash
# Builds Qt 5.15 for 64-bit Windows from Debian's qtbase source with the MinGW-w64 posix cross
# compiler: a static Qt with Core, Gui, Widgets, Test and the Windows platform plugin, which is
# what the window edition and its tests link. Debian packages no Qt for MinGW.
#
# The result is cached outside the clone, in a folder named by the source version, the
# compiler and the configure options, so a machine that built it once does not build it again:
#   ${VELMORA_QT_CACHE:-/var/cache/velmora}/qt-<version>-win64-<hash>
# Prints that folder (the CMAKE_PREFIX_PATH of the cross-build) as its last line.
# Takes about 20 minutes on two idle cores, longer beside other builds. The machine's own apt
# sources are left untouched: the source package is reached through a private apt configuration.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install_deps.sh g++ make perl python3 dpkg-dev xz-utils g++-mingw-w64-x86-64-posix

cache="${VELMORA_QT_CACHE:-/var/cache/velmora}"
source_package=qtbase-opensource-src
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# Static, with the C and C++ runtimes inside, so the programs need no DLL beside them.
# Left out: what the window edition does not use. Accessibility stays on: Qt 5.15 reaches
# Windows' screen readers through UI Automation, whose code is in the source; tablet events
# are off because their wintab headers are not in Debian's +dfsg source.
configure_options=(
    -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32-
    -static -static-runtime -release -opensource -confirm-license
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype
    -no-feature-tabletevent -no-feature-network -no-feature-sql -no-feature-xml
    -no-feature-concurrent
)

# A private apt configuration whose only sources are the machine's Debian suites as deb-src.
apt_dir="$cache/apt"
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
# Runs a step with its output in a log; when the step fails, shows the log's end and where the
# log is, and ends the script.
run_logged() {
    local step=$1 log=$2
    shift 2
    "$@" >"$log" 2>&1 || {
        tail -n 40 "$log" >&2
        echo "build_qt.sh: $step failed, log in $log" >&2
        exit 1
    }
}

compiler_version=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
key=$(printf '%s\n' "$compiler_version" "${configure_options[@]}" | sha256sum | cut -c1-12)

# The newest source version decides the folder; without the archive, a build made earlier with
# the same compiler and options serves.
if ! apt-get "${apt_options[@]}" update -qq; then
    cached=$(ls -d "$cache"/qt-*-win64-"$key" 2>/dev/null | sort -V | tail -n 1)
    if [[ -n "$cached" && -f "$cached/lib/cmake/Qt5/Qt5Config.cmake" ]]; then
        echo "Debian's archive cannot be reached; Qt for Windows from the cache: $cached" >&2
        echo "$cached"
        exit 0
    fi
    echo "build_qt.sh: Debian's archive cannot be reached and no Qt for Windows is cached" >&2
    exit 1
fi
version=$(apt-cache "${apt_options[@]}" showsrc "$source_package" |
    sed -n 's/^Version: //p' | sort -V | tail -n 1)
if [[ -z "$version" ]]; then
    echo "build_qt.sh: apt offers no source package $source_package" >&2
    exit 1
fi
prefix="$cache/qt-${version}-win64-${key}"
if [[ -f "$prefix/lib/cmake/Qt5/Qt5Config.cmake" ]]; then
    echo "Qt for Windows is cached: $prefix" >&2
    echo "$prefix"
    exit 0
fi

work="$cache/work-${key}"
rm -rf "$work"
mkdir -p "$work/source" "$work/build" "$work/stage" "$work/bin"
echo "Building Qt $version for Windows in $work (about 20 minutes on two idle cores)" >&2
# apt checks the downloaded files against the archive's signed index; dpkg-source then only
# lacks the uploader's key for the .dsc's own signature, which it says in a warning.
cd "$work/source"
run_logged "apt-get source" "$work/download.log" \
    apt-get "${apt_options[@]}" source --download-only "$source_package=$version"
run_logged dpkg-source "$work/unpack.log" dpkg-source -x ./*.dsc qtbase

# Qt's mkspec calls x86_64-w64-mingw32-gcc; Debian's default for that name is the win32-thread
# compiler, and the programs need the posix one (std::thread).
for tool in gcc g++ c++; do
    ln -s "/usr/bin/x86_64-w64-mingw32-${tool/c++/g++}-posix" "$work/bin/x86_64-w64-mingw32-$tool"
done
export PATH="$work/bin:$PATH"

started=$SECONDS
cd "$work/build"
run_logged configure "$work/configure.log" \
    "$work/source/qtbase/configure" -prefix "$prefix" "${configure_options[@]}"
make -j"$(nproc)" >"$work/build.log" 2>&1 ||
    {
        grep -m 20 -B 2 -A 6 'error' "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2
        echo "build_qt.sh: build failed, log in $work/build.log" >&2
        exit 1
    }
# Installed into a staging root and moved into place at once, so an interrupted run never
# leaves a folder that looks complete.
run_logged "make install" "$work/install.log" make install INSTALL_ROOT="$work/stage"
rm -rf "$prefix"
mv "$work/stage$prefix" "$prefix"
cd "$cache"
rm -rf "$work"
echo "Qt for Windows built in $(((SECONDS - started) / 60)) min: $prefix" >&2
echo "$prefix"
