#!/usr/bin/env python3
"""The window edition Velmora（窗口版）.exe under Wine at a display scale, as a Windows player
sees it on a scaled display: the window is 360×400 times the scale in the display's pixels,
per-monitor DPI-aware without Qt fighting the manifest, and the picture of it on the X server
holds every help line, the status line and the list's name whole. The warning box, the menus
and the dialogs grow too, and a tune's menu opens at its row, from the mouse and the menu key.

    window_scale_exe_test.py --window EXE --probe EXE --wine wine64 --dpi 144 [--screenshot PNG]

Wine's LogPixels must already be --dpi (scripts/windows/cross_test.sh sets it and restarts the
wine server). Needs DISPLAY (an X server with no window manager, such as Xvfb), xdotool and
ImageMagick's import.
"""

import argparse
import os
import subprocess
import sys
import time
import unittest

import window_exe_test
from window_exe_test import Program, probe, window_position, x_window
from wine_test_common import WorkingFolderTest, smf

ARGS = None
WAIT_SECONDS = 60
# A name that fits the list at 100 % with room to spare.
LONG_NAME = "一首名字相当长的曲子（钢琴独奏版）.mid"
TUNE = smf([(0, 0x90, 60), (24, 0x80, 60)])
HELP_LINES = 3
# The window's texts are 9 points: 12 pixels at 100 %.
EM_AT_100 = 12
# The check of a tune and the settings dialog at 100 %, as they open (width, height), and the
# name their pictures get beside --screenshot.
DIALOGS_AT_100 = {"检查：小星星.mid": ((760, 700), "check"), "设置": ((640, 720), "settings")}


def scale():
    return ARGS.dpi / 96


def device_pixels(logical):
    return round(logical * scale())


def visible_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                           capture_output=True, text=True, timeout=30)
    return set(found.stdout.split())


def opened_menu(before):
    """The window that has opened since `before` and grown to the size of a menu: at 100 % the
    list's own, "刷新列表" with F5 beside it and "设置…", is wider than 100 pixels and higher
    than 40. A menu may come in steps: the sizes are read until one has grown. Gives the window
    and the sizes seen, the window None when none grew."""
    sizes = {}
    for _ in range(100):
        sizes = {opened: window_size(opened) for opened in visible_windows() - before}
        for opened, (width, height) in sizes.items():
            if width > device_pixels(100) and height > device_pixels(40):
                return opened, sizes
        time.sleep(0.1)
    return None, sizes


def window_size(window):
    """The window's width and height; 0×0 for one that has gone in the meantime."""
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True, timeout=30)
    if shown.returncode != 0:
        return 0, 0
    values = dict(line.split("=", 1) for line in shown.stdout.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


class Picture:
    """What the X server shows of a window: `width`×`height` pixels from the screen."""

    def __init__(self, window, width, height):
        left, top = window_position(window)
        shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              capture_output=True, check=True, timeout=30).stdout
        header = shot.split(b"\n", 3)
        screen_width, _ = map(int, header[1].split())
        pixels = header[3]
        self.width, self.height = width, height
        self.rows = [pixels[3 * ((top + y) * screen_width + left):
                            3 * ((top + y) * screen_width + left + width)]
                     for y in range(height)]
        self.background = self.pixel(1, 1)

    def pixel(self, x, y):
        return tuple(self.rows[y][3 * x:3 * x + 3])

    def is_ink(self, x, y):
        return sum(abs(a - b) for a, b in zip(self.pixel(x, y), self.background)) > 96

    def rightmost_ink(self, rows, left=0, right=None):
        """The rightmost column with ink in `rows` between columns left and right; -1 if none."""
        for x in range((right or self.width) - 1, left - 1, -1):
            if any(self.is_ink(x, y) for y in rows):
                return x
        return -1

    def text_lines(self, top, bottom, left=0, right=None):
        """Runs of rows with ink between rows top and bottom: the lines of text there."""
        lines = []
        previous = False
        for y in range(top, bottom):
            ink = any(self.is_ink(x, y) for x in range(left, right or self.width))
            if ink and not previous:
                lines.append([y, y])
            if ink:
                lines[-1][1] = y
            previous = ink
        return [range(first, last + 1) for first, last in lines]

    def list_rows(self):
        """The rows of the list, frame included: each differs from the window's background
        almost all across (its inside is white)."""
        rows = [y for y in range(self.height)
                if sum(self.pixel(x, y) != self.background
                       for x in range(0, self.width, 2)) > 0.8 * self.width / 2]
        assert rows, "the list was not found in the window's picture"
        return rows[0], rows[-1]

    def list_columns(self, top, bottom):
        """The columns of the list's frame on the left and on the right, between its rows top
        and bottom (as list_rows gives them)."""
        middle = (top + bottom) // 2
        columns = [x for x in range(self.width) if self.pixel(x, middle) != self.background]
        return columns[0], columns[-1]

    def selected_rows(self, left, top, bottom):
        """The rows of the list's selected entry: those between the list's rows top and bottom
        that its highlight, the one bluish colour there, colours just inside its left frame
        `left`."""
        column = left + device_pixels(4)
        return [y for y in range(top, bottom)
                if self.pixel(column, y)[2] - self.pixel(column, y)[0] > 30]


class WindowAtScale(WorkingFolderTest):
    folder_prefix = "velmora_window_scale_"

    def setUp(self):
        super().setUp()
        self.write_settings()

    def start(self):
        program = Program([ARGS.wine, ARGS.window], self.folder)
        self.programs.append(program)
        return program

    def check_not_cut(self, picture, rows, what):
        """The lines of text in `rows` end an em or more inside the picture's right edge, and
        none touches the edge of `rows`; gives how many there are."""
        lines = picture.text_lines(rows.start, rows.stop)
        em = device_pixels(EM_AT_100)
        for line in lines:
            self.assertGreater(len(line), em / 2, f"{what}: a line {len(line)} pixels high")
            self.assertGreater(line.start, rows.start, f"{what}: a line cut at its top")
            self.assertLess(line.stop, rows.stop, f"{what}: a line cut at its bottom")
            end = picture.rightmost_ink(line)
            self.assertLess(end, picture.width - em,
                            f"{what}: a line ends at {end} of {picture.width} pixels")
        return len(lines)

    def test_the_window_grows_by_the_scale_and_no_text_is_cut(self):
        self.write("midi/" + LONG_NAME, TUNE)
        velmora = self.start()
        code, shown = probe("dpi", "Velmora", str(WAIT_SECONDS))
        self.assertEqual(code, 0, velmora.output())
        # Wine's setting is in force, and the window is aware of its monitor's scale.
        self.assertEqual(shown.split(), ["system", str(ARGS.dpi), "window", str(ARGS.dpi),
                                         "awareness", "2"], velmora.output())
        code, size = probe("size", "Velmora", str(WAIT_SECONDS))
        self.assertEqual(code, 0, velmora.output())
        width, height = device_pixels(360), device_pixels(400)
        self.assertEqual(size.strip(), f"{width}x{height}")

        window = x_window("Velmora")
        self.assertTrue(window, "no X window for the window edition")
        picture = Picture(window, width, height)
        if ARGS.screenshot:
            subprocess.run(["import", "-window", window, ARGS.screenshot], timeout=30, check=True)
        list_top, list_bottom = picture.list_rows()
        self.assertEqual(self.check_not_cut(picture, range(0, list_top), "the help lines"),
                         HELP_LINES)
        self.assertEqual(self.check_not_cut(picture, range(list_bottom + 1, height),
                                            "the status line"), 1)
        # The name in the list, inside its frame: no scroll bar takes a line of it.
        em = device_pixels(EM_AT_100)
        inside = range(list_top + 2, list_bottom - 1)
        names = picture.text_lines(inside.start, inside.stop, em, width - em)
        self.assertEqual(len(names), 1, "the list's picture")
        self.assertLess(picture.rightmost_ink(names[0], em, width - em), width - 2 * em)

        # Qt leaves the manifest's DPI awareness as it is, without a warning.
        self.assertEqual(probe("close", "Velmora")[0], 0)
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())
        self.assertNotIn("DpiAwareness", velmora.output())
        self.assertNotIn("qt.qpa", velmora.output())

    def open_from_menu(self, window, on_a_tune, keys):
        """Right-clicks the list's first tune, or its empty part below the entries, and
        chooses in the menu with `keys`. The list is found on a picture of the window."""
        top, bottom = Picture(window, device_pixels(360), device_pixels(400)).list_rows()
        y = top + device_pixels(8) if on_a_tune else bottom - device_pixels(20)
        subprocess.run(["xdotool", "mousemove", "--window", window, str(device_pixels(40)),
                        str(y), "click", "3"], check=True, timeout=30)
        time.sleep(1)
        subprocess.run(["xdotool", "key", *keys], check=True, timeout=30)

    def check_dialog_size(self, velmora, title):
        """The dialog `title` is open at its size times the scale (the screen may take a little
        of its height), and Esc closes it."""
        code, size = probe("size", title, str(WAIT_SECONDS))
        self.assertEqual(code, 0, velmora.output())
        width, height = map(int, size.split("x"))
        logical_size, picture_name = DIALOGS_AT_100[title]
        expected_width, expected_height = map(device_pixels, logical_size)
        self.assertAlmostEqual(width / expected_width, 1, delta=0.05, msg=size)
        self.assertGreater(height, 0.75 * expected_height, size)
        dialog = x_window(title)
        self.assertTrue(dialog, f"no X window for {title}")
        if ARGS.screenshot:
            shot = ARGS.screenshot.replace(".png", f"-{picture_name}.png")
            subprocess.run(["import", "-window", dialog, shot], timeout=30, check=True)
        subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=30)
        for _ in range(WAIT_SECONDS * 10):
            shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                   capture_output=True, text=True, timeout=30).stdout
            if not shown.split():
                break
            time.sleep(0.1)
        else:
            self.fail(f"{title} stayed open after Esc")

    def test_the_dialogs_grow_by_the_scale(self):
        self.write("midi/小星星.mid", TUNE)
        velmora = self.start()
        self.assertEqual(probe("size", "Velmora", str(WAIT_SECONDS))[0], 0, velmora.output())
        window = x_window("Velmora")
        self.assertTrue(window, "no X window for the window edition")
        # A tune's menu: "播放", "定时开始…", "检查…", …; the list's own: "刷新列表", "设置…".
        self.open_from_menu(window, True, ["Down", "Down", "Down", "Return"])
        self.check_dialog_size(velmora, "检查：小星星.mid")
        self.open_from_menu(window, False, ["Up", "Return"])
        self.check_dialog_size(velmora, "设置")
        self.assertEqual(probe("close", "Velmora")[0], 0, velmora.output())
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())

    def test_the_lists_menu_grows_by_the_scale(self):
        self.write("midi/" + LONG_NAME, TUNE)
        velmora = self.start()
        self.assertEqual(probe("size", "Velmora", str(WAIT_SECONDS))[0], 0, velmora.output())
        window = x_window("Velmora")
        self.assertTrue(window, "no X window for the window edition")
        before = visible_windows()
        # A right-click on the list's empty part, below its one entry.
        subprocess.run(["xdotool", "mousemove", "--window", window, str(device_pixels(60)),
                        str(device_pixels(250)), "click", "3"], check=True, timeout=30)
        menu, sizes = opened_menu(before)
        self.assertTrue(menu, f"the windows opened: {sizes}")
        subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=30)
        self.assertEqual(probe("close", "Velmora")[0], 0, velmora.output())
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())

    def test_the_menu_key_opens_the_tunes_menu_at_its_row(self):
        """The list has the focus from the start, and its first tune the focus frame: the menu
        key, typed through SendInput, opens that tune's menu at the middle of its row."""
        self.write("midi/小星星.mid", TUNE)
        velmora = self.start()
        self.assertEqual(probe("size", "Velmora", str(WAIT_SECONDS))[0], 0, velmora.output())
        window = x_window("Velmora")
        self.assertTrue(window, "no X window for the window edition")
        size = device_pixels(360), device_pixels(400)
        picture = Picture(window, *size)
        top, bottom = picture.list_rows()
        left, right = picture.list_columns(top, bottom)
        self.assertEqual(picture.selected_rows(left, top, bottom), [], "a tune selected at start")
        before = visible_windows()
        self.assertEqual(probe("key", "Velmora", "0x5D")[0], 0, velmora.output())  # VK_APPS
        menu, sizes = opened_menu(before)
        self.assertTrue(menu, f"the windows opened: {sizes}")
        window_left, window_top = window_position(window)
        menu_left, menu_top = window_position(menu)
        if ARGS.screenshot:
            area = f"{size[0]}x{size[1]}+{window_left}+{window_top}"
            subprocess.run(["import", "-window", "root", "-crop", area,
                            ARGS.screenshot.replace(".png", "-menu.png")], timeout=30, check=True)
        # The tune is selected now, and the menu's corner is at the middle of its row.
        row = Picture(window, *size).selected_rows(left, top, bottom)
        self.assertTrue(row, "the tune was not selected")
        self.assertLessEqual(abs(menu_left - window_left - (left + right) / 2), device_pixels(3))
        self.assertLessEqual(abs(menu_top - window_top - (row[0] + row[-1]) / 2),
                             device_pixels(3), f"the row's pixels: {row[0]} to {row[-1]}")
        # The tune's menu: "播放", "定时开始…", "检查…", …
        subprocess.run(["xdotool", "key", "Down", "Down", "Down", "Return"], check=True,
                       timeout=30)
        self.check_dialog_size(velmora, "检查：小星星.mid")
        self.assertEqual(probe("close", "Velmora")[0], 0, velmora.output())
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())

    def test_the_warning_box_grows_by_the_scale(self):
        os.rmdir(self.midi)
        velmora = self.start()
        code, size = probe("size", "警告", str(WAIT_SECONDS))
        self.assertEqual(code, 0, velmora.output())
        width, height = map(int, size.split("x"))
        # At 100 % the box is wider than 150 pixels and higher than 80.
        self.assertGreater(width, device_pixels(150), size)
        self.assertGreater(height, device_pixels(80), size)
        self.assertEqual(probe("box-text", str(WAIT_SECONDS))[0], 0, velmora.output())
        self.assertEqual(probe("close", "Velmora")[0], 0, velmora.output())
        self.assertEqual(velmora.wait_exit(), 0, velmora.output())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--dpi", type=int, required=True)
    parser.add_argument("--screenshot")
    ARGS, rest = parser.parse_known_args()
    for name in ("window", "probe"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    # The helpers shared with the window edition's other test read their arguments there.
    window_exe_test.ARGS = ARGS
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
