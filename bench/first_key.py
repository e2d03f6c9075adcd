"""Times the console edition from the answer typed at its menu to the first key-down that a
focused X window receives, less the 1 s wait before the first note: opening the file, the
octave analysis, the note map and the first message of the pass. Runs the real Velmora, a
fresh process each round, with the tests' key logger window (x11_key_logger) standing for the
game, and ends each play with SIGTERM. Both moments are the X server's own: the answer's is
read just before it is typed (a property change's timestamp), the key-down's from the event
the logger gets. Prints the medians and the largest peak memory (VmHWM) that a round's
process had when its first key arrived.

Two ways a player meets it: `back-to-back`, rounds one after the other in one folder whose
midi/ holds only the given file, each answered as soon as the prompt appears; `waited`, each
round in a new folder with the file copied in just before the start, answered after the
process has waited at its prompt for 10 s, by which time a virtual machine that hands free
memory back to its host has done so with what the round before gave back (it took 5 to 8 s on
the machine of docs/benchmarks.md). `both` alternates the two, a round of each in turn, so
that the machine's load falls on them alike, and prints a line for each.

Usage: /usr/bin/python3 first_key.py <Velmora> <x11_key_logger> <file.mid> [rounds]
           [back-to-back|waited|both]
Needs DISPLAY (scripts/with_xvfb.sh gives one) and python3-xlib.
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

from Xlib import X, Xatom, display

SETTINGS = ('{"lowest_pitch_name": -1, "below_limit": 2, "above_limit": 2, "black_key_1": 0, '
            '"black_key_2": 3, "black_key_3": 3}')
PROMPT = "请输入文件前数字序号：".encode()
LEAD_IN_MS = 1000.0
WAIT_AT_PROMPT_S = 10.0


class ServerClock:
    """The X server's time in ms, as a property change on a window of ours reports it."""

    def __init__(self):
        self.display = display.Display()
        self.window = self.display.screen().root.create_window(
            0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)

    def now_ms(self):
        self.window.change_property(Xatom.WM_NAME, Xatom.STRING, 8, b"t")
        self.display.flush()
        while True:
            event = self.display.next_event()
            if event.type == X.PropertyNotify:
                return event.time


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


def new_folder(midi_file):
    """A fresh working folder: the settings, and midi/ with only a copy of `midi_file`."""
    folder = tempfile.mkdtemp()
    os.mkdir(os.path.join(folder, "midi"))
    shutil.copy(midi_file, os.path.join(folder, "midi", "tune.mid"))
    with open(os.path.join(folder, "configure.json"), "w", encoding="utf-8") as settings:
        settings.write(SETTINGS)
    return folder


def first_press_server_ms(held):
    """The server time of the first key-down in the logger's lines `held`."""
    for line in held.decode().splitlines():
        if line.startswith("press "):
            return int(line.split()[2])
    raise RuntimeError("no key-down in the logger's output")


def one_round(velmora, logger, clock, folder, wait_s):
    player = subprocess.Popen([velmora], cwd=folder, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        read_until(player, PROMPT, 30)
        time.sleep(wait_s)
        answered_ms = clock.now_ms()
        player.stdin.write(b"0\n")
        player.stdin.flush()
        held = read_until(logger, b"press ", 60)
        first_key_ms = first_press_server_ms(held) - answered_ms - LEAD_IN_MS
        return first_key_ms, peak_resident_mib(player.pid)
    finally:
        player.send_signal(signal.SIGTERM)
        player.wait(30)


def main():
    velmora, logger_path, midi_file = (os.path.abspath(path) for path in sys.argv[1:4])
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    mode = sys.argv[5] if len(sys.argv) > 5 else "back-to-back"
    if mode not in ("back-to-back", "waited", "both"):
        raise SystemExit(f"first_key.py: unknown mode {mode!r}")
    modes = ["back-to-back", "waited"] if mode == "both" else [mode]
    shared_folder = new_folder(midi_file)
    clock = ServerClock()
    logger = subprocess.Popen([logger_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        read_until(logger, b"ready\n", 30)
        figures = {name: [] for name in modes}
        peaks = {name: [] for name in modes}
        for _ in range(rounds):
            for name in modes:
                waited = name == "waited"
                folder = new_folder(midi_file) if waited else shared_folder
                first_key_ms, peak_mib = one_round(velmora, logger, clock, folder,
                                                   WAIT_AT_PROMPT_S if waited else 0.0)
                if waited:
                    shutil.rmtree(folder, ignore_errors=True)
                figures[name].append(first_key_ms)
                peaks[name].append(peak_mib)
                # What the logger printed of the round's other keys is not needed.
                time.sleep(0.3)
                while select.select([logger.stdout.fileno()], [], [], 0)[0]:
                    os.read(logger.stdout.fileno(), 65536)
        for name in modes:
            print(f"mode={name} median_ms={statistics.median(figures[name]):.1f} "
                  f"min_ms={min(figures[name]):.1f} max_ms={max(figures[name]):.1f} "
                  f"peak_rss_mib={max(peaks[name]):.1f} rounds={rounds}")
    finally:
        logger.stdin.close()
        logger.wait(10)
        shutil.rmtree(shared_folder, ignore_errors=True)


if __name__ == "__main__":
    main()
