"""Shared by the whole-program tests that read and drive Tavro through AT-SPI, as a screen
reader does: waiting for a condition, finding accessibles, pressing them, and starting and
stopping the program. A script imports it by path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
    import atspi
"""
import os
import subprocess
import time

import pyatspi

MAIN_TITLE = "Tavro for Windows98"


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


def tavro():
    """The program on the accessibility bus, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Tavro":
            return app
    return None


def main_window():
    """The program's main window, or None."""
    for child in tavro() or []:
        if child is not None and child.name.startswith(MAIN_TITLE):
            return child
    return None


def find(root, role, name=None):
    """The first descendant with the role (and name), depth first."""
    for child in root:
        if child is None:
            continue
        if child.getRole() == role and (name is None or child.name == name):
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def press(accessible, action="Press"):
    actions = accessible.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == action:
            return actions.doAction(i)
    raise AssertionError(f"{accessible.name!r} has no action {action}")


def start(program_folder, **environment):
    """./tavro started in the folder, with Qt's accessibility on and the extra environment."""
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **environment)
    return subprocess.Popen(["./tavro"], cwd=program_folder, env=environment)


def stop(program):
    program.terminate()
    program.wait(10)
