"""Plays a MIDI file through mido's own real-time iteration (MidiFile.play) and prints how
late each message came against its due time and the CPU time spent per second, measured as
velmora_bench_timing measures the timed pass.

Usage: /usr/bin/python3 mido_timing.py <file>
"""
import resource
import statistics
import sys
import time

import mido


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[int(fraction * (len(ordered) - 1))] if ordered else 0.0


def main():
    midi_file = mido.MidiFile(sys.argv[1])
    # Due times of the messages that play() yields: every message but the meta ones.
    due = []
    elapsed = 0.0
    for message in midi_file:
        elapsed += message.time
        if not message.is_meta:
            due.append(elapsed)

    lateness_us = []
    cpu_before = cpu_seconds()
    start = time.perf_counter()
    for index, _ in enumerate(midi_file.play()):
        lateness_us.append((time.perf_counter() - start - due[index]) * 1e6)
    wall = time.perf_counter() - start
    cpu = cpu_seconds() - cpu_before

    tenth = len(lateness_us) // 10
    drift = statistics.median(lateness_us[-tenth:]) - statistics.median(lateness_us[:tenth])
    print(f"median_us={percentile(lateness_us, 0.5):.1f} p99_us={percentile(lateness_us, 0.99):.1f} "
          f"max_us={percentile(lateness_us, 1.0):.1f} drift_us={drift:.1f} "
          f"cpu_per_wall={cpu / wall:.5f} messages={len(lateness_us)}")


if __name__ == "__main__":
    main()
