"""A MIDI file player of the kind that people write in a few lines of Python: mido's play()
for the timing and pynput for the keys, each note on a white key of three octaves from C3, a
note outside them moved by octaves. Plays after a 1 s wait, as Velmora's lead-in.

Usage: /usr/bin/python3 script_player.py <file.mid>   (DISPLAY names the X server)
"""
import sys
import time

import mido
from pynput.keyboard import Controller

ROWS = "zxcvbnm" + "asdfghj" + "qwertyu"
WHITE_STEPS = {0: 0, 2: 1, 4: 2, 5: 3, 7: 4, 9: 5, 11: 6}
LOWEST = 48  # C3, on z


def key_of(note):
    """The letter for `note`, or None for a black key."""
    while note < LOWEST:
        note += 12
    while note >= LOWEST + 36:
        note -= 12
    step = WHITE_STEPS.get((note - LOWEST) % 12)
    return None if step is None else ROWS[(note - LOWEST) // 12 * 7 + step]


def main():
    keyboard = Controller()
    tune = mido.MidiFile(sys.argv[1])
    time.sleep(1.0)
    for message in tune.play():
        if message.type not in ("note_on", "note_off") or message.channel == 9:
            continue
        key = key_of(message.note)
        if key is None:
            continue
        if message.type == "note_on" and message.velocity > 0:
            keyboard.press(key)
        else:
            keyboard.release(key)


if __name__ == "__main__":
    main()
