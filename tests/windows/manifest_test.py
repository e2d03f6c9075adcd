#!/usr/bin/env python3
"""The application manifests of both programs, read under Wine from the built files as Windows
reads them at start (manifest_reader.exe): well-formed XML with what each program relies on.

    manifest_test.py --reader EXE --console EXE --window EXE --wine wine64
"""

import argparse
import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

ARGS = None

NAMESPACES = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compatibility": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}
WINDOWS_7_TO_11 = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}
COMMON_CONTROLS_6 = {
    "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
    "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
}


def manifest_of(program):
    env = dict(os.environ, WINEDEBUG="-all", LC_ALL="C.UTF-8")
    done = subprocess.run([ARGS.wine, ARGS.reader, program], env=env, capture_output=True,
                          timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"manifest_reader gave {done.returncode} for {program}: "
                             + done.stderr.decode("utf-8", errors="replace"))
    return ElementTree.fromstring(done.stdout)


def text_of(root, path):
    found = root.findall(path, NAMESPACES)
    return [element.text.strip() for element in found]


class Manifests(unittest.TestCase):
    def check_shared_part(self, root):
        self.assertEqual(root.tag, "{urn:schemas-microsoft-com:asm.v1}assembly")
        self.assertEqual(root.get("manifestVersion"), "1.0")
        levels = root.findall("asm3:trustInfo/asm3:security/asm3:requestedPrivileges/"
                              "asm3:requestedExecutionLevel", NAMESPACES)
        self.assertEqual([(level.get("level"), level.get("uiAccess")) for level in levels],
                         [("asInvoker", "false")])
        systems = root.findall("compatibility:compatibility/compatibility:application/"
                               "compatibility:supportedOS", NAMESPACES)
        self.assertEqual({system.get("Id") for system in systems}, WINDOWS_7_TO_11)
        self.assertEqual(len(systems), len(WINDOWS_7_TO_11))
        self.assertEqual(text_of(root, "asm3:application/asm3:windowsSettings/ws2016:longPathAware"),
                         ["true"])

    def test_the_console_edition(self):
        root = manifest_of(ARGS.console)
        self.check_shared_part(root)
        # The console's window is the system's: no awareness of its own, no controls.
        self.assertEqual(text_of(root, ".//ws2005:dpiAware") + text_of(root, ".//ws2016:dpiAwareness"),
                         [])
        self.assertEqual(root.findall("asm1:dependency", NAMESPACES), [])

    def test_the_window_edition(self):
        root = manifest_of(ARGS.window)
        self.check_shared_part(root)
        settings = "asm3:application/asm3:windowsSettings/"
        self.assertEqual(text_of(root, settings + "ws2005:dpiAware"), ["true/pm"])
        self.assertEqual(text_of(root, settings + "ws2016:dpiAwareness"),
                         ["PerMonitorV2, PerMonitor"])
        identities = root.findall("asm1:dependency/asm1:dependentAssembly/asm1:assemblyIdentity",
                                  NAMESPACES)
        self.assertEqual([dict(identity.attrib) for identity in identities], [COMMON_CONTROLS_6])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("reader", "console", "window", "wine"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
