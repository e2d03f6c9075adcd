#!/usr/bin/env python3
"""Draws the program icon, the instrument's three rows of seven keys with one key of each row
pressed, and writes it as icon.ico (16, 24, 32, 48 and 256 pixels) for Windows, or with --png
as the 256-pixel PNG that the Linux desktop shows. Python's standard library alone.

    python3 assets/make_icon.py [output.ico]           (default: assets/icon.ico)
    python3 assets/make_icon.py --png [output.png]     (default: assets/icon.png)
"""

import os
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 256]
# Sub-samples per pixel along each axis: edges get partial cover, so they look smooth.
SAMPLES = 4

BACKGROUND = (0x24, 0x2E, 0x4A)
KEY = (0xF4, 0xF1, 0xE8)
PRESSED_KEY = (0xF2, 0xB1, 0x34)
ROWS = 3
KEYS_PER_ROW = 7
PRESSED = [2, 5, 3]  # the key held down in each row, from the top row


def rounded_box_contains(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    nearest_x = min(max(x, left + radius), right - radius)
    nearest_y = min(max(y, top + radius), bottom - radius)
    return (x - nearest_x) ** 2 + (y - nearest_y) ** 2 <= radius ** 2


def shapes():
    """The drawing in a unit square: (colour, left, top, right, bottom, corner radius), last
    on top."""
    drawn = [(BACKGROUND, 0.0, 0.0, 1.0, 1.0, 0.18)]
    margin, gap = 0.1, 0.035
    key_width = (1.0 - 2 * margin - (KEYS_PER_ROW - 1) * gap) / KEYS_PER_ROW
    row_height = (1.0 - 2 * margin - (ROWS - 1) * gap * 2) / ROWS
    for row in range(ROWS):
        top = margin + row * (row_height + gap * 2)
        for column in range(KEYS_PER_ROW):
            left = margin + column * (key_width + gap)
            colour = PRESSED_KEY if column == PRESSED[row] else KEY
            drawn.append((colour, left, top, left + key_width, top + row_height, key_width * 0.25))
    return drawn


def draw(size):
    """RGBA rows of a size x size image, top row first."""
    drawn = shapes()
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            red = green = blue = alpha = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    for colour, *box in reversed(drawn):
                        if rounded_box_contains(x, y, *box):
                            red, green, blue = red + colour[0], green + colour[1], blue + colour[2]
                            alpha += 1
                            break
            cover = alpha
            if cover:
                red, green, blue = red / cover, green / cover, blue / cover
            row += bytes([round(red), round(green), round(blue), round(255 * cover / SAMPLES ** 2)])
        rows.append(bytes(row))
    return rows


def bmp_entry(size, rows):
    """An icon image as a bottom-up 32-bit DIB with its (empty) AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for rgba in reversed(rows):
        bgra = bytearray(rgba)
        bgra[0::4], bgra[2::4] = rgba[2::4], rgba[0::4]
        pixels += bgra
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * size)


def png_entry(size, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_file():
    images = []
    for size in SIZES:
        rows = draw(size)
        # Windows takes 256-pixel images as PNG; the small ones as bitmaps, which every
        # version and every resource compiler reads.
        images.append((size, png_entry(size, rows) if size >= 256 else bmp_entry(size, rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                                 offset + len(data))
        data += image
    return directory + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    arguments = sys.argv[1:]
    as_png = arguments[:1] == ["--png"]
    if as_png:
        arguments = arguments[1:]
    default = "icon.png" if as_png else "icon.ico"
    output = arguments[0] if arguments else os.path.join(here, default)
    with open(output, "wb") as out:
        out.write(png_entry(256, draw(256)) if as_png else icon_file())


if __name__ == "__main__":
    main()
