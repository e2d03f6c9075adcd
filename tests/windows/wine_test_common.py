"""What the tests of the Windows programs under Wine share: the settings they start from,
small MIDI files, and a working folder of the program's own for each test."""

import json
import os
import shutil
import struct
import tempfile
import unittest

DEFAULT_SETTINGS = {
    "lowest_pitch_name": -1,
    "below_limit": 2,
    "above_limit": 2,
    "black_key_1": 0,
    "black_key_2": 3,
    "black_key_3": 3,
}


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def smf(notes, ticks_per_quarter=96):
    """A format 0 file at 120 BPM: `notes` as (delta ticks, status, key) events, velocity 64."""
    track = b""
    for delta, status, key in notes:
        track += variable_length(delta) + bytes([status, key, 64])
    track += b"\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_quarter)
            + b"MTrk" + struct.pack(">I", len(track)) + track)


class WorkingFolderTest(unittest.TestCase):
    """Each test gets a fresh folder holding an empty midi/; the programs it started through
    self.programs (objects with an end()) are ended after it, and the folder removed."""

    folder_prefix = "velmora_wine_"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix=self.folder_prefix)
        self.midi = os.path.join(self.folder, "midi")
        os.mkdir(self.midi)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.end()
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as out:
            out.write(data)

    def write_settings(self):
        self.write("configure.json", json.dumps(DEFAULT_SETTINGS).encode())
