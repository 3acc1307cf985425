"""Starts Tavro on a page holding invalid bytes and a NUL, and reads the text area's text
through AT-SPI as a screen reader does: each mark and the NUL come as U+FFFD, and the text past
the NUL comes too.

    atspi_marks.py PROGRAM_FOLDER EXPECTED_TEXT   (inside a session bus, with DISPLAY set)
"""
import os
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from atspi import find, start, stop, tavro, wait  # noqa: E402

program_folder, expected = sys.argv[1], sys.argv[2]

program = start(program_folder, QT_QPA_PLATFORM="xcb")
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
    stop(program)
