"""Starts Tavro on Wayland alone and presses its Save button through AT-SPI: the page typed
in (inserted as editable text at the start) is written to today's file in the journal folder.

    wayland_save.py PROGRAM_FOLDER JOURNAL_FOLDER   (inside a session bus, WAYLAND_DISPLAY set)
"""
import os
import re
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from atspi import find, main_window, press, start, stop, wait  # noqa: E402

program_folder, journal = sys.argv[1], sys.argv[2]


def saved():
    names = [n for n in os.listdir(journal) if re.fullmatch(r"[0-9]{6}\.txt", n)]
    if len(names) != 1:
        return None
    with open(os.path.join(journal, names[0]), "rb") as page:
        return page.read()


program = start(program_folder)
try:
    main = wait(main_window)
    if main is None:
        print(f"FAIL: no main window in the AT-SPI tree (program {program.poll()})")
        sys.exit(1)
    print("ok: the program started on Wayland")
    page = wait(lambda: find(main, pyatspi.ROLE_TEXT, "今日のページ"))
    page.queryEditableText().insertText(0, "wayland", len("wayland"))
    wait(lambda: page.queryText().getText(0, -1).startswith("wayland"))
    press(find(main, pyatspi.ROLE_PUSH_BUTTON, "保存"))
    # The text inserted before the new page's first line, in UTF-8, ending in CR LF.
    written = wait(lambda: (saved() or b"").startswith(b"wayland") and saved().endswith(b"\r\n"))
    print(("ok" if written else "FAIL") + f": 保存 wrote today's page: {saved()!r}")
    sys.exit(0 if written else 1)
finally:
    stop(program)
