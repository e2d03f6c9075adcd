"""Times the console edition from the answer typed at its menu to the first key-down that a
focused X window receives, less the 1 s wait before the first note: opening the file, the
octave analysis, the note map and the first message of the pass. Runs the real Velmora, a
fresh process each round, in a folder of its own whose midi/ holds only the given file, with
the tests' key logger window (x11_key_logger) standing for the game, and ends each play with
SIGTERM. Prints the medians and the largest peak memory (VmHWM) that a round's process had
when its first key arrived.

Usage: /usr/bin/python3 first_key.py <Velmora> <x11_key_logger> <file.mid> [rounds]
Needs DISPLAY (scripts/with_xvfb.sh gives one).
"""
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SETTINGS = ('{"lowest_pitch_name": -1, "below_limit": 2, "above_limit": 2, "black_key_1": 0, '
            '"black_key_2": 3, "black_key_3": 3}')
PROMPT = "请输入文件前数字序号：".encode()
LEAD_IN_MS = 1000.0


def read_until(process, wanted, timeout_s, held=b""):
    """Reads the process's standard output until `wanted` appears; gives what was read."""
    deadline = time.monotonic() + timeout_s
    fd = process.stdout.fileno()
    while wanted not in held:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError(f"等待 {wanted!r} 超时；已读到：{held.decode(errors='replace')}")
        chunk = os.read(fd, 65536)
        if not chunk:
            raise RuntimeError(f"进程在 {wanted!r} 之前结束；已读到：{held.decode(errors='replace')}")
        held += chunk
    return held


def peak_resident_mib(pid):
    """The most resident memory process `pid` has held so far, in MiB (Linux's VmHWM)."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def one_round(velmora, logger, folder):
    player = subprocess.Popen([velmora], cwd=folder, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        read_until(player, PROMPT, 30)
        answered = time.monotonic()
        player.stdin.write(b"0\n")
        player.stdin.flush()
        read_until(logger, b"press ", 60)
        first_key_ms = (time.monotonic() - answered) * 1000.0 - LEAD_IN_MS
        return first_key_ms, peak_resident_mib(player.pid)
    finally:
        player.send_signal(signal.SIGTERM)
        player.wait(30)


def main():
    velmora, logger_path, midi_file = (os.path.abspath(path) for path in sys.argv[1:4])
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    folder = tempfile.mkdtemp()
    logger = subprocess.Popen([logger_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        os.mkdir(os.path.join(folder, "midi"))
        shutil.copy(midi_file, os.path.join(folder, "midi", "tune.mid"))
        with open(os.path.join(folder, "configure.json"), "w", encoding="utf-8") as settings:
            settings.write(SETTINGS)
        read_until(logger, b"ready\n", 30)
        figures = []
        peaks = []
        for _ in range(rounds):
            first_key_ms, peak_mib = one_round(velmora, logger, folder)
            figures.append(first_key_ms)
            peaks.append(peak_mib)
            # What the logger printed of the round's other keys is not needed.
            time.sleep(0.3)
            while select.select([logger.stdout.fileno()], [], [], 0)[0]:
                os.read(logger.stdout.fileno(), 65536)
        print(f"median_ms={statistics.median(figures):.1f} min_ms={min(figures):.1f} "
              f"max_ms={max(figures):.1f} peak_rss_mib={max(peaks):.1f} rounds={rounds}")
    finally:
        logger.stdin.close()
        logger.wait(10)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
