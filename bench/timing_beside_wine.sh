#!/usr/bin/env bash
# The timed pass's lateness on Linux beside the Windows build under Wine, in one run on the
# same generated file, each in a fresh process: the Linux build, the Windows build with its
# high-resolution waitable timer, and the Windows build with the standard wait that a Windows
# without such timers keeps (timeBeginPeriod and a condition variable). Prints a Markdown
# table. Wine is not Windows: its timers run on the Linux kernel's, so the Windows rows show
# that the Windows code waits as it should, not how late Windows itself wakes it.
#
# Builds nothing: pass a Linux build folder with velmora_make_midi and velmora_bench_timing
# built (Release), and a Windows build folder (cmake/mingw-w64-x86_64.cmake, for example with
# -DVELMORA_WITH_QT=OFF) with velmora_bench_timing built. Takes three times the tune's length.
#
# Usage: bench/timing_beside_wine.sh <Linux build folder> <Windows build folder> [seconds]
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
    echo "用法：bench/timing_beside_wine.sh <Linux 构建文件夹> <Windows 构建文件夹> [秒数]" >&2
    exit 2
fi
linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
seconds=${3:-60}
work=$(mktemp -d)

export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEPREFIX="$windows_build/wineprefix"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
mkdir -p "$WINEPREFIX"
# A server left running in this prefix by an earlier run would refuse a second one.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
DISPLAY= "$wine" wineboot --init </dev/null >"$work/wine.log" 2>&1

"$linux_build/tools/velmora_make_midi" timing "$work/timing.mid" "$seconds" 10
cp "$windows_build/bench/velmora_bench_timing.exe" "$work/"

field() {
    local line=$1 name=$2
    sed -n "s/.*\b$name=\([^ ]*\).*/\1/p" <<<"$line"
}
on_wine() {
    (cd "$work" && DISPLAY= "$wine" velmora_bench_timing.exe timing.mid "$@" </dev/null 2>>"$work/wine.log")
}

linux=$("$linux_build/bench/velmora_bench_timing" "$work/timing.mid")
wine_precise=$(on_wine)
wine_standard=$(on_wine --standard-wait)

row() {
    local name=$1 line=$2
    echo "| $name | $(field "$line" median_us) µs | $(field "$line" p99_us) µs | $(field "$line" max_us) µs | $(field "$line" cpu_per_wall) |"
}
echo "计时：${seconds} 秒、每 10 毫秒一个音符（$(field "$linux" messages) 条消息），每条消息相对应到时刻的迟到；$("$wine" --version)"
echo
echo "| 构建 | 中位数 | p99 | 最大 | CPU/墙钟 |"
echo "|---|---|---|---|---|"
row "Linux" "$linux"
row "Windows，Wine 下，高精度可等待计时器" "$wine_precise"
row "Windows，Wine 下，标准等待（无高精度计时器的 Windows）" "$wine_standard"
