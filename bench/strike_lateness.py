"""Each strike's lateness at a focused X window, as a user meets it: the real console edition
playing real-sized files (Velmora --play), beside the machine's floor (velmora_bench_floor, the
same key events through XTEST from a C thread under SCHED_FIFO) and a script player of the
usual kind (script_player.py: mido's play() and pynput), quiet and with every core kept busy
by stress-ng at ordinary priority; and Velmora once more with its raise refused (root without
CAP_SYS_NICE), as it played before. The X server and the key logger run under SCHED_FIFO, so
that only the players compete with the load. A strike's lateness is the moment its key-down
reaches the key logger (1 ms resolution; the logger's own clock, since pynput sends its keys
as synthetic events that carry no server time) less its due time from `Velmora --keys`, less
the least such difference of that play (the start of a play is its own). Prints Markdown.

Usage: /usr/bin/python3 strike_lateness.py <build folder> [rounds]
Run under scripts/with_xvfb.sh (a private Xvfb, which it raises); needs root for the raises.
"""
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import mido

BENCH = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
SETTINGS = ('{"lowest_pitch_name": -1, "below_limit": 2, "above_limit": 2, "black_key_1": 0, '
            '"black_key_2": 3, "black_key_3": 3}')
# The keycodes of the letters under the X server's US keymap, as the three players send them.
KEYCODES = dict(zip("qwertyu", range(24, 31)))
KEYCODES.update(zip("asdfghj", range(38, 45)))
KEYCODES.update(zip("zxcvbnm", range(52, 59)))
WHITE = [0, 2, 4, 5, 7, 9, 11]


def white_note(index):
    """The index-th white note from C3 (48), 0 to 20."""
    return 48 + 12 * (index // 7) + WHITE[index % 7]


def write_tunes(folder):
    """Three files of about 20 s each, white keys of three octaves only and no key struck again
    while it is held, so that every player strikes the same keys at the same moments."""
    tunes = {}

    def save(name, events, ticks_per_beat=480, tempi=((0, 500000),)):
        tune = mido.MidiFile(ticks_per_beat=ticks_per_beat)
        track = mido.MidiTrack()
        tune.tracks.append(track)
        timeline = [(tick, 0, mido.MetaMessage("set_tempo", tempo=tempo)) for tick, tempo in tempi]
        for start, length, note in events:
            timeline.append((start, 2, mido.Message("note_on", note=note, velocity=80)))
            timeline.append((start + length, 1, mido.Message("note_off", note=note)))
        timeline.sort(key=lambda item: (item[0], item[1]))
        now = 0
        for tick, _, message in timeline:
            track.append(message.copy(time=tick - now))
            now = tick
        path = os.path.join(folder, name + ".mid")
        tune.save(path)
        tunes[name] = path

    # A melody in eighths over three-note chords on each beat, 120 bpm.
    events = []
    for beat in range(40):
        for voice in range(3):
            events.append((beat * 480, 440, white_note((beat + 2 * voice) % 7)))
        for half in range(2):
            events.append((beat * 480 + half * 240, 200, white_note(7 + (beat * 3 + half * 5) % 14)))
    save("chords", events)
    # Runs of sixteenths up and down at 150 bpm, then 100 bpm from the middle on.
    events = [(step * 120, 100, white_note(abs(step % 40 - 20))) for step in range(280)]
    save("runs", events, tempi=((0, 400000), (140 * 120, 600000)))
    # Two hands at different speeds: triplets against quarters, 96 bpm.
    events = [(step * 160, 140, white_note(14 + step % 7)) for step in range(3 * 32)]
    events += [(beat * 480, 400, white_note(beat % 7)) for beat in range(32)]
    save("triplets", events, tempi=((0, 625000),))
    return tunes


def sheet_downs_ms(velmora, folder, name):
    """The due times of the key-downs of a play of `name`, in ms from the tune's start."""
    sheet = subprocess.run([velmora, "--keys", f"midi/{name}.mid"], cwd=folder, check=True,
                           capture_output=True, text=True).stdout
    downs = []
    for line in sheet.splitlines():
        found = re.match(r"(\d+):(\d+)\.(\d+)  (.*)", line)
        if found:
            minutes, seconds, ms, letters = found.groups()
            at = int(minutes) * 60000 + int(seconds) * 1000 + int(ms)
            downs += [at] * len(letters.split())
    return downs


def key_events(path, downs_ms):
    """The key events of the file for the floor, as µs from the tune's start, with letters by
    the script player's map; checked against the sheet's due times."""
    sys.path.insert(0, BENCH)
    from script_player import key_of
    events = []
    now = 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type in ("note_on", "note_off"):
            down = message.type == "note_on" and message.velocity > 0
            events.append((round(now * 1e6), KEYCODES[key_of(message.note)], 1 if down else 0))
    mine = sorted(at // 1000 for at, _, down in events if down)
    if len(mine) != len(downs_ms) or any(abs(a - b) > 1 for a, b in zip(mine, sorted(downs_ms))):
        raise RuntimeError(f"{path}: the file's key-downs do not agree with Velmora's sheet")
    return events


class KeyLogger:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.held = b""
        self.read_until(lambda: b"ready\n" in self.held, 30)
        self.held = b""

    def read_until(self, done, timeout_s):
        deadline = time.monotonic() + timeout_s
        fd = self.process.stdout.fileno()
        while not done():
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return False
            self.held += os.read(fd, 65536)
        return True

    def take_downs(self, count, timeout_s):
        """The arrival times (ms) of the next `count` key-downs, waiting up to `timeout_s`."""
        self.read_until(lambda: self.held.count(b"press ") >= count, timeout_s)
        time.sleep(0.3)  # the last key-ups
        self.read_until(lambda: False, 0.05)
        lines = self.held.decode().splitlines()
        self.held = b""
        return [int(line.split()[3]) for line in lines if line.startswith("press ")]

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)


def lateness(observed_ms, due_ms):
    if len(observed_ms) != len(due_ms):
        raise RuntimeError(f"{len(observed_ms)} key-downs arrived of {len(due_ms)}")
    offsets = [seen - due for seen, due in zip(sorted(observed_ms), sorted(due_ms))]
    least = min(offsets)
    return [offset - least for offset in offsets]


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def raise_process(pid):
    """Every thread of process `pid` under SCHED_FIFO, above the players."""
    subprocess.run(["chrt", "-a", "-f", "-p", "30", str(pid)], check=True,
                   stdout=subprocess.DEVNULL)


def x_server_pid():
    number = os.environ["DISPLAY"].lstrip(":").split(".")[0]
    with open(f"/tmp/.X{number}-lock", encoding="ascii") as lock:
        return int(lock.read().strip())


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    velmora = os.path.join(build, "console", "Velmora")
    players = {
        "Velmora": lambda folder, name, events: [velmora, "--play", f"midi/{name}.mid"],
        "refused": lambda folder, name, events: [
            "setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", "--",
            "prlimit", "--rtprio=0", "--", velmora, "--play", f"midi/{name}.mid"],
        "floor": lambda folder, name, events: [os.path.join(build, "bench", "velmora_bench_floor"),
                                               events, "1000"],
        "script": lambda folder, name, events: [PYTHON, os.path.join(BENCH, "script_player.py"),
                                                f"midi/{name}.mid"],
    }
    folder = tempfile.mkdtemp()
    logger = None
    stress = None
    try:
        os.mkdir(os.path.join(folder, "midi"))
        with open(os.path.join(folder, "configure.json"), "w", encoding="utf-8") as settings:
            settings.write(SETTINGS)
        tunes = write_tunes(os.path.join(folder, "midi"))
        dues = {name: sheet_downs_ms(velmora, folder, name) for name in tunes}
        event_files = {}
        for name, path in tunes.items():
            event_files[name] = os.path.join(folder, name + ".events")
            with open(event_files[name], "w", encoding="ascii") as out:
                for at, keycode, down in key_events(path, dues[name]):
                    out.write(f"{at} {keycode} {down}\n")
        raise_process(x_server_pid())
        logger = KeyLogger(os.path.join(build, "tests", "x11", "x11_key_logger"))
        raise_process(logger.process.pid)
        results = {}
        loads = {}
        for condition in ("quiet", "busy"):
            if condition == "busy":
                stress = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count()), "--quiet"])
                time.sleep(2)
            for _ in range(rounds):
                for name in tunes:
                    for player, command in players.items():
                        process = subprocess.Popen(command(folder, name, event_files[name]),
                                                   cwd=folder, stdin=subprocess.DEVNULL,
                                                   stdout=subprocess.DEVNULL)
                        process.wait(120)
                        seen = logger.take_downs(len(dues[name]), 10)
                        results.setdefault((condition, player), []).extend(
                            lateness(seen, dues[name]))
            # At the condition's end, when the 1-minute average has taken in the load.
            loads[condition] = os.getloadavg()[0]
            if stress:
                stress.terminate()
                stress.wait(10)
                stress = None
        strikes = sum(len(due) for due in dues.values()) * rounds
        print(f"每次演奏 {len(tunes)} 个文件共 {strikes // rounds} 次击键，{rounds} 轮；"
              f"各条件结束时的 1 分钟平均负载：安静 {loads['quiet']:.1f}，满载 {loads['busy']:.1f}"
              f"（{os.cpu_count()} 核）")
        print()
        print("| 条件 | 演奏者 | 迟到中位数 | p99 | 最大 |")
        print("|---|---|---|---|---|")
        names = {"Velmora": "Velmora 控制台版",
                 "refused": "Velmora 控制台版，不许提升（即以前的普通优先级）", "floor": "C 程序（SCHED_FIFO，下限）",
                 "script": "Python 脚本（mido play() + pynput）"}
        for condition in ("quiet", "busy"):
            for player in players:
                values = results[(condition, player)]
                print(f"| {'安静' if condition == 'quiet' else '满载（stress-ng）'} | {names[player]} | "
                      f"{statistics.median(values):.1f} ms | {percentile(values, 0.99):.1f} ms | "
                      f"{max(values):.1f} ms |")
    finally:
        if stress:
            stress.terminate()
        if logger:
            logger.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
