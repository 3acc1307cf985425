"""Starts Tavro on Wayland alone and presses its Save button through AT-SPI: the page typed
in (inserted as editable text at the start) is written to today's file in the journal folder.

    wayland_save.py PROGRAM_FOLDER JOURNAL_FOLDER   (inside a session bus, WAYLAND_DISPLAY set)
"""
import os
import re
import subprocess
import sys
import time

import pyatspi

program_folder, journal = sys.argv[1], sys.argv[2]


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


def main_window():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Tavro":
            for child in app:
                if child is not None and child.name.startswith("Tavro for Windows98"):
                    return child
    return None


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


def press(accessible):
    actions = accessible.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == "Press":
            return actions.doAction(i)
    raise AssertionError(f"{accessible.name!r} has no Press action")


def saved():
    names = [n for n in os.listdir(journal) if re.fullmatch(r"[0-9]{6}\.txt", n)]
    if len(names) != 1:
        return None
    with open(os.path.join(journal, names[0]), "rb") as page:
        return page.read()


environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
program = subprocess.Popen(["./tavro"], cwd=program_folder, env=environment)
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
    program.terminate()
    program.wait(10)
