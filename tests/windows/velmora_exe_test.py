#!/usr/bin/env python3
"""The console edition Velmora.exe as a Windows user runs it, driven through its standard
input and output: once through pipes (a program started by another) and once in a console
(a terminal, which Wine turns into a Windows console). Under Wine when cross-built.

    velmora_exe_test.py --velmora Velmora.exe --recorder key_hook_recorder.exe [--wine wine64]

The key events of a play are checked where a game would get them: a low-level keyboard hook
in key_hook_recorder.exe, a second process of the same session.
"""

import argparse
import json
import os
import pty
import re
import subprocess
import sys
import threading
import time
import tty
import unittest

from wine_test_common import DEFAULT_SETTINGS, WorkingFolderTest, smf

HEADER = "选择要打开的文件(热键对应前十个)：\n"
PROMPT = "请输入文件前数字序号："
SPLIT_LINE = "_" * 50 + "\n"
HOLD_PROMPT = "按回车键关闭窗口……"

# Generous for a loaded machine; every wait ends as soon as its text has arrived.
WAIT_SECONDS = 60

# Format 0, 96 ticks per quarter, 120 BPM: C4, D4, E4 an eighth note each, then E4 struck
# again while it is held, so that its key is let go and pressed once more.
SHORT_TUNE = smf([(0, 0x90, 60), (48, 0x80, 60), (0, 0x90, 62), (48, 0x80, 62),
                  (0, 0x90, 64), (48, 0x90, 64), (48, 0x80, 64)])
SHORT_TUNE_NAME = "短曲.mid"
# All its notes lie in octave 4, so the tune goes on the highest row: C4 D4 E4 are q w e.
SHORT_TUNE_KEYS = [
    "0x10 down", "0x10 up",
    "0x11 down", "0x11 up",
    "0x12 down", "0x12 up", "0x12 down", "0x12 up",
]

ARGS = None


def windows_command(program, *arguments):
    return ([ARGS.wine] if ARGS.wine else []) + [program, *arguments]


def quiet_environment():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    # Wine names Unix files in the locale's character set: UTF-8 keeps Chinese names whole.
    env["LC_ALL"] = "C.UTF-8"
    env.pop("DISPLAY", None)
    return env


class Program:
    """A running program whose output is gathered as it comes; the test types its answers."""

    def __init__(self, command, cwd, terminal=False):
        self.output_bytes = b""
        self.lock = threading.Lock()
        self.terminal = terminal
        if terminal:
            self.pid, self.fd = pty.fork()
            if self.pid == 0:
                # Raw from the start: a line typed before Wine's console has switched the
                # terminal to raw mode would otherwise be held back by the line discipline.
                tty.setraw(0)
                os.chdir(cwd)
                os.execvpe(command[0], command, quiet_environment())
            self.process = None
        else:
            self.process = subprocess.Popen(
                command, cwd=cwd, env=quiet_environment(), stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.fd = self.process.stdout.fileno()
        self.reader = threading.Thread(target=self._gather, daemon=True)
        self.reader.start()

    def _gather(self):
        while True:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.output_bytes += chunk

    def output(self):
        with self.lock:
            text = self.output_bytes.decode("utf-8", errors="replace")
        if self.terminal:
            # The console's cursor and colour sequences, and its CR before each LF.
            text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\r", "")
        return text

    def wait_for(self, text, count=1):
        """True once `text` has been printed `count` times; false when the program has ended
        or the wait is over first."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if self.output().count(text) >= count:
                return True
            if not self.reader.is_alive():
                return self.output().count(text) >= count
            time.sleep(0.05)
        return False

    def type_line(self, line):
        if self.terminal:
            os.write(self.fd, (line + "\r").encode("utf-8"))
        else:
            self.process.stdin.write((line + "\n").encode("utf-8"))
            self.process.stdin.flush()

    def wait_exit(self):
        """The exit status of a program in a terminal, or None when it did not end in time."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            time.sleep(0.05)
        return None

    def end(self):
        if self.terminal:
            if getattr(self, "status", None) is None:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)
            os.close(self.fd)
        else:
            self.process.kill()
            self.process.wait()
            self.process.stdout.close()
            self.process.stdin.close()
        self.reader.join(5)


class VelmoraExe(WorkingFolderTest):
    folder_prefix = "velmora_exe_"

    def start(self, terminal=False):
        program = Program(windows_command(ARGS.velmora), self.folder, terminal)
        self.programs.append(program)
        return program

    def shown_listing(self, printed):
        """The names of the first listing in `printed`, checked against the folder: every
        entry once, numbered from 0. Their order is the system's, which Wine and Windows
        choose themselves, so it is taken as the program shows it."""
        start = printed.index(HEADER) + len(HEADER)
        lines = printed[start:printed.index(PROMPT, start)].rstrip("\n").split("\n")
        names = []
        for number, line in enumerate(lines):
            self.assertTrue(line.startswith(f"{number}、"), printed)
            names.append(line[len(f"{number}、"):])
        self.assertEqual(sorted(names), sorted(os.listdir(self.midi)), printed)
        return names

    def answer_turn(self, program, answer, turn):
        """Types `answer` at prompt number `turn` and gives what the program printed for it."""
        self.assertTrue(program.wait_for(PROMPT, turn), program.output())
        before = len(program.output())
        program.type_line(answer)
        self.assertTrue(program.wait_for(PROMPT, turn + 1), program.output())
        return program.output()[before:]

    def test_first_run_asks_for_the_settings_saves_them_and_lists_chinese_names(self):
        self.write(os.path.join("midi", SHORT_TUNE_NAME), SHORT_TUNE)
        os.mkdir(os.path.join(self.midi, "子文件夹"))
        velmora = self.start()
        self.assertTrue(velmora.wait_for("配置文件不存在"), velmora.output())
        for _ in DEFAULT_SETTINGS:
            velmora.type_line("")
        self.assertTrue(velmora.wait_for(PROMPT), velmora.output())
        out = velmora.output()
        self.assertTrue(out.startswith("Velmora"), out)
        self.assertIn("\n世界线变动率：1.1.0.61745723\n", out)
        self.assertLess(out.index("配置文件已保存"), out.index("当前配置："))
        self.assertLess(out.index("当前配置："), out.index(HEADER))
        self.shown_listing(out)
        with open(os.path.join(self.folder, "configure.json"), encoding="utf-8") as saved:
            self.assertEqual(json.load(saved), DEFAULT_SETTINGS)

    def test_answers_pick_entries_in_every_number_form_and_failures_print_err(self):
        self.write_settings()
        for name in ["甲.mid", "乙.mid", "丙.mid"]:
            self.write(os.path.join("midi", name), b"not midi")
        os.mkdir(os.path.join(self.midi, "子文件夹"))
        cases = [  # answer, index of the entry it picks, or None when no entry is picked
            ("\uff12", 2), ("\u3000+1\u3000", 1), ("-1", 3), ("-4", 0),
            ("4", None), ("-5", None), ("1.0", None), ("abc", None), ("", None),
        ]
        velmora = self.start()
        self.assertTrue(velmora.wait_for(PROMPT), velmora.output())
        self.assertIn(SPLIT_LINE + "当前配置：\n最低八度的音名：-1\n", velmora.output())
        names = self.shown_listing(velmora.output())
        for turn, (answer, index) in enumerate(cases, start=1):
            printed = self.answer_turn(velmora, answer, turn)
            err_line = next((line for line in printed.split("\n") if line.startswith("ERR:")), "")
            self.assertTrue(err_line, f"answer {answer!r}: {printed!r}")
            for i, name in enumerate(names):
                self.assertEqual(name in err_line, i == index, f"answer {answer!r}: {err_line}")
            # The turn fails before any play, and the next one lists the folder again.
            self.assertNotIn(SPLIT_LINE, printed)
            self.assertEqual(self.shown_listing(printed), names)

    def test_play_sends_the_tunes_scan_codes_in_order_to_another_programs_hook(self):
        self.write_settings()
        self.write(os.path.join("midi", SHORT_TUNE_NAME), SHORT_TUNE)
        recorder = Program(
            windows_command(ARGS.recorder, str(len(SHORT_TUNE_KEYS)), str(WAIT_SECONDS)),
            self.folder)
        self.programs.append(recorder)
        self.assertTrue(recorder.wait_for("ready\n"), recorder.output())
        velmora = self.start()
        printed = self.answer_turn(velmora, "0", 1)
        self.assertEqual(recorder.process.wait(WAIT_SECONDS), 0, recorder.output())
        self.assertEqual(recorder.output().splitlines(), ["ready"] + SHORT_TUNE_KEYS)
        # The play prints its split line; the next turn follows with no message in between.
        self.assertTrue(printed.startswith(SPLIT_LINE + HEADER), repr(printed))

    def run_options(self, *arguments):
        """Runs Velmora.exe with `arguments` to its end; gives its exit status and output."""
        done = subprocess.run(
            windows_command(ARGS.velmora, *arguments), cwd=self.folder, env=quiet_environment(),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            timeout=WAIT_SECONDS)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def test_check_and_keys_take_chinese_names_from_the_command_line_and_send_nothing(self):
        self.write(os.path.join("midi", SHORT_TUNE_NAME), SHORT_TUNE)
        self.write(os.path.join("midi", "坏.mid"), b"not midi")
        status, out, err = self.run_options("--keys", "midi/" + SHORT_TUNE_NAME)
        self.assertEqual((status, err), (0, ""), out)
        self.assertEqual(out, "0:00.000  q\n0:00.250  w\n0:00.500  e\n0:00.750  e\n")
        status, out, err = self.run_options("--check")
        self.assertEqual(status, 1, out + err)
        self.assertIn(f"文件：midi/{SHORT_TUNE_NAME}\n时长：0:01\n演奏的音符：4 / 4 个（100.0%）\n", out)
        self.assertIn("文件：midi/坏.mid\nERR:", out)
        status, out, err = self.run_options("--speed")
        self.assertEqual((status, out), (2, ""), err)
        self.assertEqual(err.count("\n"), 1, err)
        # Nothing was asked and nothing saved.
        self.assertFalse(os.path.exists(os.path.join(self.folder, "configure.json")))

    def test_ports_and_live_say_cleanly_that_wine_offers_no_midi_input(self):
        # Wine has MIDI input only through an ALSA sequencer, which this machine lacks. Its
        # sound driver writes alsa-lib's complaints to the error output; Windows has none.
        status, out, err = self.run_options("--ports")
        self.assertEqual((status, out), (1, "没有找到 MIDI 输入设备\n"), err)
        self.write_settings()
        status, out, err = self.run_options("--live")
        self.assertEqual(status, 1, out + err)
        self.assertTrue(out.endswith("ERR:没有找到 MIDI 输入设备\n"), out)

    def test_in_a_console_chinese_text_and_full_width_digits_pass_both_ways(self):
        self.write_settings()
        for name in ["甲.mid", "乙.mid", "丙.mid"]:
            self.write(os.path.join("midi", name), b"not midi")
        velmora = self.start(terminal=True)
        self.assertTrue(velmora.wait_for(PROMPT), velmora.output())
        out = velmora.output()
        self.assertIn("\n世界线变动率：1.1.0.61745723\n", out)
        names = self.shown_listing(out)
        printed = self.answer_turn(velmora, "\uff12", 1)
        err_line = next((line for line in printed.split("\n") if line.startswith("ERR:")), "")
        self.assertIn(names[2], err_line, printed)
        printed = self.answer_turn(velmora, "七", 2)
        self.assertIn("ERR:", printed)
        self.assertIn("七", printed)

    def test_a_bad_settings_file_stops_the_start_and_its_own_console_waits_for_enter(self):
        self.write("configure.json", b'{"below_limit": 7}')
        # Through pipes the reason goes out and the program ends at once.
        piped = self.start()
        self.assertEqual(piped.process.wait(WAIT_SECONDS), 1, piped.output())
        piped.reader.join(5)
        self.assertIn("below_limit", piped.output())
        self.assertNotIn(HOLD_PROMPT, piped.output())
        # In a console of its own, as after a double-click, it waits until Enter is pressed.
        velmora = self.start(terminal=True)
        self.assertTrue(velmora.wait_for(HOLD_PROMPT), velmora.output())
        self.assertIn("below_limit", velmora.output())
        time.sleep(0.5)
        self.assertEqual(os.waitpid(velmora.pid, os.WNOHANG), (0, 0), "ended before Enter")
        velmora.type_line("")
        self.assertEqual(velmora.wait_exit(), 1, velmora.output())


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--velmora", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--wine", default="")
    ARGS, rest = parser.parse_known_args()
    ARGS.velmora = os.path.abspath(ARGS.velmora)
    ARGS.recorder = os.path.abspath(ARGS.recorder)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
