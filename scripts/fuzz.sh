#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, build-fuzz) and runs each for the given number
# of seconds (60 by default) from a seed corpus: MIDI files from velmora_make_midi seeds, and
# small configure.json texts and answers written here. Inputs that grow coverage are kept in
# build-fuzz/corpus/<target>, so a later run goes on from there; a crash leaves its input in
# build-fuzz/crashes/ and fails the script.
#   scripts/fuzz.sh [seconds per target] [target...]
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$source_dir/build-fuzz"
seconds="${1:-60}"
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(midi_file_fuzz settings_file_fuzz answers_fuzz)

cmake --preset fuzz -S "$source_dir" >/dev/null
cmake --build "$build_dir" --target velmora_make_midi "${targets[@]}"

seeds="$build_dir/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/settings_file_fuzz" "$seeds/answers_fuzz" "$build_dir/crashes"
"$build_dir/tools/velmora_make_midi" seeds "$seeds/midi_file_fuzz"
printf '%s' '{"lowest_pitch_name": -1, "below_limit": 2, "above_limit": 2, "black_key_1": 0, "black_key_2": 0, "black_key_3": 0}' \
    >"$seeds/settings_file_fuzz/defaults.json"
printf '%s' '{"below_limit": 1}' >"$seeds/settings_file_fuzz/one_key.json"
printf '%s' '{"below_limit": 1, "below_limit": 2}' >"$seeds/settings_file_fuzz/duplicate.json"
printf '%s' '[1, "x", 1.5e400]' >"$seeds/settings_file_fuzz/array.json"
printf '%s' ' 12 ' >"$seeds/answers_fuzz/plain.txt"
printf '%s' '-9223372036854775808' >"$seeds/answers_fuzz/lowest.txt"
printf '%s' $'\u3000\uff13\u0663' >"$seeds/answers_fuzz/wide_digits.txt"
printf '%s' '4294967295' >"$seeds/answers_fuzz/above_32_bits.txt"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
    corpus="$build_dir/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target: $seconds s"
    # malloc_limit: no single allocation may go far beyond what a 64 KiB input could need.
    log="$build_dir/$target.log"
    status=0
    "$build_dir/fuzz/$target" "$corpus" "$seeds/$target" -max_total_time="$seconds" \
        -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=10 \
        -artifact_prefix="$build_dir/crashes/$target-" -print_final_stats=1 >"$log" 2>&1 ||
        status=$?
    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log" || true
    if [[ $status -ne 0 ]]; then
        tail -n 60 "$log" >&2
        echo "$target failed (exit $status); the input is in $build_dir/crashes/" >&2
        exit 1
    fi
done
