#!/usr/bin/env bash
# Runs the reader and timing benchmarks of Velmora and of mido (Debian's python3-mido) on the
# same generated files and prints the results as Markdown tables. Builds nothing: pass a
# build folder configured with -DCMAKE_BUILD_TYPE=Release in which velmora_make_midi,
# velmora_bench_reader and velmora_bench_timing are built. Takes about five minutes, most of it
# mido reading the large file and the three 60 s plays.
#
# Usage: bench/run_benchmarks.sh <build folder>
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "用法：bench/run_benchmarks.sh <构建文件夹>" >&2
    exit 2
fi
build=$1
bench_dir=$(cd "$(dirname "$0")" && pwd)
# The system's Python has python3-mido; another python3 earlier on PATH may not.
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/velmora_make_midi" throughput "$work/throughput.mid" 1000000 16
"$build/tools/velmora_make_midi" timing "$work/timing.mid" 60 10

# The value of `name=` in a line of key=value pairs.
field() {
    local line=$1 name=$2
    sed -n "s/.*\b$name=\([^ ]*\).*/\1/p" <<<"$line"
}

velmora_reader=$("$build/bench/velmora_bench_reader" "$work/throughput.mid" 10)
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
reader_row "Velmora（10 轮）" "$velmora_reader"
reader_row "mido $mido_version（1 轮）" "$mido_reader"
echo
echo "计时：60 秒、每 10 毫秒一个音符（$(field "$velmora_timing" messages) 条消息），每条消息相对应到时刻的迟到"
echo
echo "| 实现 | 迟到中位数 | p99 | 最大 | 漂移（末 10% 与首 10% 中位数之差） | CPU 秒／墙钟秒 |"
echo "|---|---|---|---|---|---|"
timing_row "Velmora timed_pass" "$velmora_timing"
timing_row "Velmora，末尾自旋 100 µs（未采用）" "$spin_timing"
timing_row "mido $mido_version play()" "$mido_timing"
