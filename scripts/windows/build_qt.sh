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
# sources are left untouched (scripts/windows/debian_source.sh).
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

compiler_version=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
key=$(printf '%s\n' "$compiler_version" "${configure_options[@]}" | sha256sum | cut -c1-12)

# The newest source version decides the folder; without the archive, a build made earlier with
# the same compiler and options serves.
source scripts/windows/debian_source.sh
debian_source_find "$source_package" "$cache" qt Qt "$key" lib/cmake/Qt5/Qt5Config.cmake

work="$cache/work-${key}"
rm -rf "$work"
mkdir -p "$work/source" "$work/build" "$work/stage" "$work/bin"
echo "Building Qt $version for Windows in $work (about 20 minutes on two idle cores)" >&2
debian_source_fetch "$source_package" "$version" "$work/source" qtbase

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
