"""Reads a MIDI file with mido and walks its messages in play order, the way
velmora_bench_reader does with the Velmora reader. Prints the time each round took and
the process's peak memory.

Usage: /usr/bin/python3 mido_reader.py <file> [rounds]
"""
import resource
import statistics
import sys
import time

import mido


def main():
    path = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    round_ms = []
    messages = 0
    for _ in range(rounds):
        start = time.perf_counter()
        midi_file = mido.MidiFile(path)
        seconds = 0.0
        messages = 0
        for message in midi_file:
            seconds += message.time
            if not message.is_meta:
                messages += 1
        round_ms.append((time.perf_counter() - start) * 1000.0)
    peak_mib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"median_ms={statistics.median(round_ms):.2f} min_ms={min(round_ms):.2f} "
          f"peak_rss_mib={peak_mib:.1f} messages={messages}")


if __name__ == "__main__":
    main()
