#!/usr/bin/env bash
# Runs the reader and timing benchmarks of Velmora and of mido (Debian's python3-mido) on the
# same generated files and prints the results as Markdown tables; then, on a private X server
# (scripts/with_xvfb.sh), the time from the console edition's menu answer to the first key at
# a focused window, the spread of a 10-key chord there and the cost of the focus check.
# Builds nothing: pass a build folder configured with -DCMAKE_BUILD_TYPE=Release in which
# velmora_make_midi, velmora_bench_reader, velmora_bench_timing, velmora_bench_chord,
# velmora_bench_focus, velmora_console and x11_key_logger are built. Takes about six minutes,
# most of it mido reading the large file and the three 60 s plays. Medians are the figures to
# read on a busy machine.
#
# A second build folder, of an earlier version built the same way, runs its reader and its
# console edition beside these in the same run, round for round, for a fair comparison.
#
# Usage: bench/run_benchmarks.sh <build folder> [<earlier build folder>]
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "用法：bench/run_benchmarks.sh <构建文件夹> [<旧版构建文件夹>]" >&2
    exit 2
fi
build=$1
earlier=${2:-}
bench_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$bench_dir")
# The system's Python has python3-mido; another python3 earlier on PATH may not.
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/velmora_make_midi" throughput "$work/throughput.mid" 1000000 16
"$build/tools/velmora_make_midi" timing "$work/timing.mid" 60 10
# 10 MB of the smallest events there are: a delta time and a running-status program change.
"$python" - "$work/tiny.mid" <<'PY'
import struct, sys
body = b"\x00\xC0\x00" + b"\x00\x05" * 4999998 + b"\x00\xFF\x2F\x00"
header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
with open(sys.argv[1], "wb") as out:
    out.write(header + b"MTrk" + struct.pack(">I", len(body)) + body)
PY

# The value of `name=` in a line of key=value pairs.
field() {
    local line=$1 name=$2
    sed -n "s/.*\b$name=\([^ ]*\).*/\1/p" <<<"$line"
}

# One round in each of `rounds` fresh processes, as a play meets the reader: the median and
# the fastest round, the largest peak memory and the median page faults.
cold_reader() {
    local reader=$1 file=$2 rounds=$3
    local i
    for ((i = 0; i < rounds; ++i)); do
        "$reader" "$file" 1
    done | "$python" -c '
import re, statistics, sys
rows = [dict(re.findall(r"(\w+)=(\S+)", line)) for line in sys.stdin]
ms = [float(row["median_ms"]) for row in rows]
peak = max(float(row["peak_rss_mib"]) for row in rows)
faults = statistics.median(int(row["page_faults_per_round"]) for row in rows)
print(f"median_ms={statistics.median(ms):.2f} min_ms={min(ms):.2f} peak_rss_mib={peak:.1f} "
      f"page_faults_per_round={faults:.0f}")'
}

# A build, a number of rounds, and "waited" for rounds that each wait at the prompt first, or
# "both" for a round of each in turn.
first_key_of() {
    "$repo/scripts/with_xvfb.sh" "$python" "$bench_dir/first_key.py" \
        "$1/console/Velmora" "$build/tests/x11/x11_key_logger" "$work/throughput.mid" "$2" \
        "${3:-}"
}

velmora_reader=$("$build/bench/velmora_bench_reader" "$work/throughput.mid" 10)
cold=$(cold_reader "$build/bench/velmora_bench_reader" "$work/throughput.mid" 10)
tiny_reader=$("$build/bench/velmora_bench_reader" "$work/tiny.mid" 3)
# The two ways to the first key, a round of each in turn.
first_keys=$(first_key_of "$build" 7 both)
first_key=$(grep 'mode=back-to-back' <<<"$first_keys")
waited_first_key=$(grep 'mode=waited' <<<"$first_keys")
if [[ -n $earlier ]]; then
    earlier_reader=$("$earlier/bench/velmora_bench_reader" "$work/throughput.mid" 10)
    earlier_cold=$(cold_reader "$earlier/bench/velmora_bench_reader" "$work/throughput.mid" 10)
    earlier_first_key=$(first_key_of "$earlier" 7)
fi
chord=$("$repo/scripts/with_xvfb.sh" "$build/bench/velmora_bench_chord" 300)
focus=$("$repo/scripts/with_xvfb.sh" "$build/bench/velmora_bench_focus" 10000)
mido_reader=$("$python" "$bench_dir/mido_reader.py" "$work/throughput.mid" 1)
velmora_timing=$("$build/bench/velmora_bench_timing" "$work/timing.mid")
spin_timing=$("$build/bench/velmora_bench_timing" "$work/timing.mid" --spin-us 100)
mido_timing=$("$python" "$bench_dir/mido_timing.py" "$work/timing.mid")
mido_version=$("$python" -c 'import mido; print(mido.__version__)')

reader_row() {
    local name=$1 line=$2
    local faults
    faults=$(field "$line" page_faults_per_round)
    echo "| $name | $(field "$line" median_ms) ms | $(field "$line" min_ms) ms | $(field "$line" peak_rss_mib) MiB | ${faults:-—} |"
}
timing_row() {
    local name=$1 line=$2
    echo "| $name | $(field "$line" median_us) µs | $(field "$line" p99_us) µs | $(field "$line" max_us) µs | $(field "$line" drift_us) µs | $(field "$line" cpu_per_wall) |"
}

echo "读取：打开、八度分析并按演奏顺序遍历（1,000,000 条音符消息，16 条音轨，$(stat -c %s "$work/throughput.mid") 字节）"
echo
echo "| 实现 | 用时中位数 | 最短用时 | 峰值内存 | 每轮缺页次数 |"
echo "|---|---|---|---|---|"
reader_row "Velmora（一个进程 10 轮）" "$velmora_reader"
reader_row "Velmora（10 个新进程各 1 轮）" "$cold"
if [[ -n $earlier ]]; then
    reader_row "旧版（一个进程 10 轮）" "$earlier_reader"
    reader_row "旧版（10 个新进程各 1 轮）" "$earlier_cold"
fi
reader_row "mido $mido_version（1 轮）" "$mido_reader"
echo
echo "小事件文件（$(stat -c %s "$work/tiny.mid") 字节，5,000,000 个 2 字节事件）：Velmora 3 轮，用时中位数 $(field "$tiny_reader" median_ms) ms，峰值内存 $(field "$tiny_reader" peak_rss_mib) MiB"
echo
first_key_line() {
    local name=$1 line=$2
    echo "$name从输入序号到聚焦窗口收到第一个按键（减去 1 秒等待，每轮一个新进程，$(field "$line" rounds) 轮）：中位数 $(field "$line" median_ms) ms，最短 $(field "$line" min_ms) ms，最长 $(field "$line" max_ms) ms，峰值内存 $(field "$line" peak_rss_mib) MiB；mido 读取并遍历同一文件用时为其 $("$python" -c "print(round($(field "$mido_reader" median_ms) / $(field "$line" median_ms)))") 倍"
}
first_key_line "控制台版" "$first_key"
echo
first_key_line "控制台版（每轮先在提示处等 10 秒，新文件夹）" "$waited_first_key"
if [[ -n $earlier ]]; then
    echo
    first_key_line "旧版控制台版" "$earlier_first_key"
fi
echo
echo "10 键和弦在聚焦窗口的到达间隔（$(field "$chord" rounds) 个和弦）：按下中位数 $(field "$chord" down_median_us) µs，p90 $(field "$chord" down_p90_us) µs，最大 $(field "$chord" down_max_us) µs；松开中位数 $(field "$chord" up_median_us) µs，最大 $(field "$chord" up_max_us) µs；发送 10 个事件用时中位数 $(field "$chord" send_median_us) µs"
echo
echo "焦点检查（$(field "$focus" rounds) 次）：焦点不变时中位数 $(field "$focus" check_median_us) µs，p99 $(field "$focus" check_p99_us) µs，最大 $(field "$focus" check_max_us) µs；焦点移开又回来后的第一次中位数 $(field "$focus" after_move_median_us) µs；一次击键的按下与松开发送用时中位数 $(field "$focus" strike_send_median_us) µs"
echo
echo "计时：60 秒、每 10 毫秒一个音符（$(field "$velmora_timing" messages) 条消息），每条消息相对应到时刻的迟到"
echo
echo "| 实现 | 迟到中位数 | p99 | 最大 | 漂移（末 10% 与首 10% 中位数之差） | CPU 秒／墙钟秒 |"
echo "|---|---|---|---|---|---|"
timing_row "Velmora timed_pass" "$velmora_timing"
timing_row "Velmora，末尾自旋 100 µs（未采用）" "$spin_timing"
timing_row "mido $mido_version play()" "$mido_timing"
