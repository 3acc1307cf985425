"""Starts Tavro on a page holding invalid bytes and a NUL, and reads the text area's text
through AT-SPI as a screen reader does: each mark and the NUL come as U+FFFD, and the text past
the NUL comes too.

    atspi_marks.py PROGRAM_FOLDER EXPECTED_TEXT   (inside a session bus, with DISPLAY set)
"""
import os
import subprocess
import sys
import time

import pyatspi

program_folder, expected = sys.argv[1], sys.argv[2]


def wait(condition, seconds=30):  # generous: a loaded 2-core machine
    end = time.monotonic() + seconds
    while True:
        try:
            result = condition()
        except Exception:  # objects vanish while windows come and go
            result = None
        if result or time.monotonic() > end:
            return result
        time.sleep(0.1)


def find(root, role, name):
    for child in root:
        if child is None:
            continue
        if child.getRole() == role and child.name == name:
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def tavro():
    return next(app for app in pyatspi.Registry.getDesktop(0) if app is not None and app.name == "Tavro")


environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
program = subprocess.Popen(["./tavro"], cwd=program_folder, env=environment)
try:
    page = wait(lambda: find(tavro(), pyatspi.ROLE_TEXT, "今日のページ"))
    if page is None:
        print("FAIL: no text area named 今日のページ over AT-SPI")
        sys.exit(1)
    text = page.queryText()
    got = text.getText(0, text.characterCount)
    print("text over AT-SPI: " + " ".join("U+%04X" % ord(c) for c in got))
    if got != expected:
        print("FAIL: expected " + " ".join("U+%04X" % ord(c) for c in expected))
        sys.exit(1)
    print("ok: marks and the NUL come as U+FFFD, and the text past the NUL too")
finally:
    program.terminate()
    program.wait(10)
