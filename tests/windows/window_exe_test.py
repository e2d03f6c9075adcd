#!/usr/bin/env python3
"""The window edition Velmora（窗口版）.exe under Wine with a real X display, as a Windows
player uses it: the list is double-clicked with the X pointer, the stop chord and Esc come
through SendInput from another process (window_probe.exe), and the key events of a play are
caught by a low-level keyboard hook in a third process (key_hook_recorder.exe).

    window_exe_test.py --window EXE --recorder EXE --probe EXE --wine wine64 [--screenshot PNG]

Needs DISPLAY (an X server with no window manager, such as Xvfb) and xdotool.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from wine_test_common import WorkingFolderTest, smf

WAIT_SECONDS = 60
EXIT_LINE = "退出了应用！！！\n"
# Where the pointer goes into the list, from the window's left edge, in pixels.
LIST_X = 60

ARGS = None


# C4 D4 E4 G4, an eighth note (0.25 s) each, held for half of it: all in octave 4, so they go
# on the top row's q w e t.
SHORT_TUNE = smf([event for i, key in enumerate([60, 62, 64, 67])
                  for event in ((0 if i == 0 else 24, 0x90, key), (24, 0x80, key))])
SHORT_TUNE_KEYS = ["0x10 down", "0x10 up", "0x11 down", "0x11 up",
                   "0x12 down", "0x12 up", "0x14 down", "0x14 up"]
SHORT_TUNE_DOWN_SECONDS = [0.0, 0.25, 0.5, 0.75]
# A minute of notes every 100 ms, for plays that are stopped.
LONG_TUNE = smf([event for i in range(600) for event in
                 ((0 if i == 0 else 10, 0x90, 60 + 2 * (i % 3)), (9, 0x80, 60 + 2 * (i % 3)))])


def environment():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env["LC_ALL"] = "C.UTF-8"
    return env


def run(command, timeout=WAIT_SECONDS):
    return subprocess.run(command, env=environment(), capture_output=True, timeout=timeout)


def probe(*arguments, timeout=WAIT_SECONDS):
    done = run([ARGS.wine, ARGS.probe, *arguments], timeout + 30)
    return done.returncode, done.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")


class Program:
    """A running program whose output is gathered as it comes."""

    def __init__(self, command, cwd):
        self.output_bytes = b""
        self.lock = threading.Lock()
        self.process = subprocess.Popen(command, cwd=cwd, env=environment(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.reader = threading.Thread(target=self._gather, daemon=True)
        self.reader.start()

    def _gather(self):
        for chunk in iter(lambda: self.process.stdout.read1(4096), b""):
            with self.lock:
                self.output_bytes += chunk

    def output(self):
        with self.lock:
            return self.output_bytes.decode("utf-8", errors="replace").replace("\r", "")

    def wait_for(self, text, count=1, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.output().count(text) >= count:
                return True
            if not self.reader.is_alive():
                break
            time.sleep(0.05)
        return self.output().count(text) >= count

    def wait_exit(self, seconds=WAIT_SECONDS):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(5)
        self.process.stdout.close()


class Recorder:
    """key_hook_recorder.exe, waiting for `count` key events."""

    def __init__(self, count, seconds):
        self.program = Program([ARGS.wine, ARGS.recorder, str(count), str(seconds), "times"],
                               tempfile.gettempdir())
        assert self.program.wait_for("ready\n"), self.program.output()

    def keys(self):
        """The events as ("0x10 down", seconds after the first) once the recorder has ended."""
        self.program.wait_exit(WAIT_SECONDS)
        self.program.end()
        events = []
        for line in self.program.output().splitlines():
            found = re.fullmatch(r"(0x[0-9a-f]+ (?:down|up))(?: \(typed\))? at ([0-9.]+)", line)
            if found:
                events.append((found.group(1), float(found.group(2))))
        return events


def x_window(name):
    """The X window that Wine made for the Windows window called `name`."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                            f"^{name}$"], capture_output=True, text=True, timeout=WAIT_SECONDS)
    return found.stdout.split()[0] if found.stdout.split() else None


def window_position(window):
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True, check=True, timeout=30).stdout
    values = dict(line.split("=", 1) for line in shown.split())
    return int(values["X"]), int(values["Y"])


def list_top(window):
    """The first line of pixels inside the list, in the window, found on a picture of the
    screen: the label above it has the window's grey background and dark glyphs, the list's
    inside is one light colour. Its height depends on the fonts, so it is looked for."""
    left, top = window_position(window)
    picture = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                             check=True, timeout=30).stdout
    header = picture.split(b"\n", 3)
    width, height = map(int, header[1].split())
    pixels = header[3]

    def pixel(y):
        offset = 3 * ((top + y) * width + left + LIST_X)
        return pixels[offset:offset + 3]

    background = pixel(2)
    for y in range(height - top - 12):
        first = pixel(y)
        if first != background and min(first) > 100 and all(
                pixel(y + i) == first for i in range(12)):
            return y
    raise AssertionError("the list was not found in the window's picture")


def click_first_row(*click):
    window = x_window("Velmora")
    assert window, "no X window for the window edition"
    y = list_top(window) + 8
    subprocess.run(["xdotool", "mousemove", "--window", window, str(LIST_X), str(y),
                    "click", *click], check=True, timeout=30)


def double_click_first_row():
    click_first_row("--repeat", "2", "--delay", "80", "1")


class WindowExe(WorkingFolderTest):
    folder_prefix = "velmora_window_exe_"

    def setUp(self):
        super().setUp()
        self.write_settings()

    def start(self, command=None):
        program = Program(command or [ARGS.wine, ARGS.window], self.folder)
        self.programs.append(program)
        return program

    def start_window(self):
        velmora = self.start()
        code, size = probe("size", "Velmora", str(WAIT_SECONDS))
        self.assertEqual(code, 0, velmora.output())
        self.assertEqual(size.strip(), "360x400")
        return velmora

    def test_a_double_click_plays_the_tune_with_its_timing_and_esc_quits(self):
        self.write("midi/小星星 短曲.mid", SHORT_TUNE)
        velmora = self.start_window()
        if ARGS.screenshot:
            subprocess.run(["import", "-window", "root", "-crop", "420x460+0+0",
                            ARGS.screenshot], timeout=30)
        recorder = Recorder(len(SHORT_TUNE_KEYS), WAIT_SECONDS)
        double_click_first_row()
        self.assertTrue(velmora.wait_for("开始演奏：小星星 短曲.mid\n"), velmora.output())
        self.assertIn("你选择了：小星星 短曲.mid\n", velmora.output())
        keys = recorder.keys()
        self.assertEqual([key for key, _ in keys], SHORT_TUNE_KEYS, recorder.program.output())
        downs = [at for key, at in keys if key.endswith("down")]
        for at, due in zip(downs, SHORT_TUNE_DOWN_SECONDS):
            self.assertAlmostEqual(at, due, delta=0.06, msg=recorder.program.output())

        self.assertEqual(probe("key", "Velmora", "0x1B")[0], 0)
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())
        self.assertTrue(velmora.output().endswith(EXIT_LINE), velmora.output())
        self.assertNotIn("ERR:", velmora.output())

    def test_the_tune_menu_plays_the_list_from_the_first_row(self):
        self.write("midi/甲.mid", SHORT_TUNE)
        self.write("midi/乙.mid", SHORT_TUNE)
        velmora = self.start_window()
        # The hook sees the menu's keys as well, each down and up.
        menu_keys = ["Down", "Down", "Down", "Down", "Down", "Return"]
        recorder = Recorder(2 * len(SHORT_TUNE_KEYS) + 2 * len(menu_keys), 20)
        click_first_row("3")
        # The menu's entries: "播放", "定时开始…", "检查…", "从…开始播放…", "从这首开始连续播放".
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", *menu_keys], check=True, timeout=30)
        self.assertTrue(velmora.wait_for("　第 1 / "), velmora.output())
        tunes = int(re.search(r"　第 1 / (\d) 首\n", velmora.output()).group(1))
        played = [key for key, _ in recorder.keys() if key in SHORT_TUNE_KEYS]
        self.assertEqual(played, SHORT_TUNE_KEYS * tunes,
                         recorder.program.output() + velmora.output())
        self.assertIn(f"　第 {tunes} / {tunes} 首\n", velmora.output())

        self.assertEqual(probe("key", "Velmora", "0x1B")[0], 0)
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())

    def test_the_chord_stops_a_play_and_a_second_double_click_replaces_one(self):
        self.write("midi/长曲.mid", LONG_TUNE)
        velmora = self.start_window()
        recorder = Recorder(6, WAIT_SECONDS)
        double_click_first_row()
        self.assertEqual(len(recorder.keys()), 6, velmora.output())

        self.assertEqual(probe("chord")[0], 0)
        self.assertTrue(velmora.wait_for("按下的按键是stop\n"), velmora.output())
        self.assertTrue(velmora.wait_for("\n停止演奏！\n"), velmora.output())
        # Nothing is struck once the stop texts are out.
        quiet = Recorder(1, 2)
        self.assertEqual(quiet.keys(), [], velmora.output())

        double_click_first_row()
        self.assertTrue(velmora.wait_for("开始演奏：长曲.mid\n", 2), velmora.output())
        self.assertEqual(len(Recorder(4, WAIT_SECONDS).keys()), 4, velmora.output())
        double_click_first_row()
        self.assertTrue(velmora.wait_for("开始演奏：长曲.mid\n", 3), velmora.output())
        self.assertEqual(len(Recorder(4, WAIT_SECONDS).keys()), 4, velmora.output())

        self.assertEqual(probe("key", "Velmora", "0x1B")[0], 0)
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())
        self.assertTrue(velmora.output().endswith(EXIT_LINE), velmora.output())

    def test_closing_the_frame_during_a_play_ends_it_cleanly(self):
        self.write("midi/长曲.mid", LONG_TUNE)
        velmora = self.start_window()
        recorder = Recorder(4, WAIT_SECONDS)
        double_click_first_row()
        self.assertEqual(len(recorder.keys()), 4, velmora.output())
        self.assertEqual(probe("close", "Velmora")[0], 0)
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())
        self.assertNotIn(EXIT_LINE, velmora.output())
        self.assertNotIn("QThread", velmora.output())

    def test_without_a_midi_folder_a_warning_comes_first(self):
        shutil.rmtree(os.path.join(self.folder, "midi"))
        velmora = self.start()
        code, text = probe("box-text", str(WAIT_SECONDS))
        self.assertEqual(code, 0, velmora.output())
        self.assertIn("\n警告\n", text)
        self.assertIn("\n没有找到midi文件\n", text)
        self.assertTrue(velmora.wait_for("找不到文件夹"), velmora.output())
        self.assertEqual(probe("size", "Velmora", str(WAIT_SECONDS))[0], 0, velmora.output())
        self.assertEqual(probe("close", "Velmora")[0], 0)
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())

    def test_a_chord_held_by_another_program_is_a_conflict(self):
        holder = self.start([ARGS.wine, ARGS.probe, "hold-chord", str(WAIT_SECONDS)])
        self.assertTrue(holder.wait_for("held\n"), holder.output())
        velmora = self.start()
        code, text = probe("box-text", str(WAIT_SECONDS))
        self.assertEqual(code, 0, velmora.output())
        self.assertIn("\n热键设置冲突\n", text)
        self.assertEqual(probe("size", "Velmora", str(WAIT_SECONDS))[0], 0, velmora.output())
        self.assertEqual(probe("close", "Velmora")[0], 0)
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--screenshot")
    ARGS, rest = parser.parse_known_args()
    for name in ("window", "recorder", "probe"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
