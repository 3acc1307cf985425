"""Starts Tavro and checks it through AT-SPI as a screen reader sees and uses it: every control
has a name (the drive selector's is not its value) and the text area a description, and reads a
page a displayed row at a time (as the Save writes the rows) when asked for its lines; the label
保存場所 labels the drive selector and the folder list; the folder rows tell their kind and
open when pressed; the menus, buttons and rows work through their actions, and do nothing
while a modal dialog blocks their window. Tabbing into the folder list focuses the current
folder's row, which orca names; the drive rows' selected state follows the chosen drive.

    atspi_check.py PROGRAM_FOLDER JOURNAL_FOLDER   (inside a session bus, with DISPLAY set)
"""
import os
import re
import shutil
import subprocess
import sys
import threading
import time

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from atspi import find, main_window, press, start, stop, tavro, wait  # noqa: E402

program_folder, journal = sys.argv[1], sys.argv[2]
failures = []


def check(what, ok):
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)
    return ok


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def window(title):
    app = tavro()
    for child in app or []:
        if child is not None and child.name == title and showing(child):
            return child
    return None


def related(accessible, relation):
    names = []
    for entry in accessible.getRelationSet():
        if entry.getRelationType() == relation:
            names += [entry.getTarget(i).name for i in range(entry.getNTargets())]
    return sorted(names)


def day_files():
    return [name for name in os.listdir(journal) if re.fullmatch(r"[0-9]{6}\.txt", name)]


def rows(folder_list):
    return [(row.name, row.description) for row in folder_list]


def has(accessible, *states):
    state = accessible.getState()
    return all(state.contains(s) for s in states)


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def focused_row(folder_list):
    """The one row both focused and selected, or None."""
    found = [row for row in folder_list if has(row, pyatspi.STATE_FOCUSED, pyatspi.STATE_SELECTED)]
    return found[0] if len(found) == 1 else None


def selected_rows(drive_selector):
    drive_list = drive_selector[0]
    return [row.name for row in drive_list if has(row, pyatspi.STATE_SELECTED)]


def rows_over_atspi(page):
    """The text area's text, line after line as a screen reader asks for them, each as
    (text, start, end); the problems found on the way."""
    text = page.queryText()
    count = text.characterCount
    rows, problems = [], []
    offset = 0
    while offset < count and len(rows) <= count:
        row, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
        if start != offset or end <= start or row != text.getText(start, end):
            problems.append(f"line at {offset}: {(row, start, end)}")
            break
        rows.append((row, start, end))
        offset = end
    return rows, problems


def on_one_row(page, rows):
    """The rows (but a paragraph's line feed) lie each on one row of the screen, one under the
    other."""
    text = page.queryText()

    def top(offset):
        return text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)[1]

    tops = []
    for row, start, end in rows:
        last = end - 1 - (row.endswith("\n") and end - 1 > start)
        if top(start) != top(last):
            return False
        tops.append(top(start))
    return all(a < b for a, b in zip(tops, tops[1:]))


# orca, if there. It writes its debug log line by line only to a terminal: the log goes to a
# pseudo-terminal, read as it comes.
orca = None
spoken = []


def read_orca_log(terminal):
    pending = b""
    while True:
        try:
            chunk = os.read(terminal, 65536)
        except OSError:
            return
        if not chunk:
            return
        *lines, pending = (pending + chunk).split(b"\n")
        for line in lines:
            said = re.search(rb"SPEECH OUTPUT: '(.*?)' ?\{", line)
            if said:
                spoken.append(said.group(1).decode("utf-8", "replace"))


def said_in_order(*utterances, since=0):
    """orca said these (each a regular expression), one after another, in what it said since
    it had said that many things."""
    said = spoken[since:]
    for pattern in utterances:
        found = next((i for i, words in enumerate(said) if re.fullmatch(pattern, words)), None)
        if found is None:
            return False
        said = said[found + 1:]
    return True


def orca_running():
    return any(app is not None and app.name == "orca" for app in pyatspi.Registry.getDesktop(0))


program = start(program_folder, QT_QPA_PLATFORM="xcb")
try:
    main = wait(main_window)
    if not check("the main window is in the AT-SPI tree", main is not None):
        sys.exit(1)
    # Started once the accessibility bus is up, which orca would otherwise wait for. orca
    # refuses to start beside another orca of the same user (the user's own screen reader, or
    # this test run twice at once), and replacing that one would silence the user's.
    other_orca = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                stdout=subprocess.DEVNULL).returncode == 0
    if other_orca:
        print("SKIP: another orca runs for this user: what orca says is not checked")
    elif shutil.which("orca"):
        terminal, orca_side = os.openpty()
        threading.Thread(target=read_orca_log, args=(terminal,), daemon=True).start()
        orca = subprocess.Popen(["orca", "--debug-file", os.ttyname(orca_side)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check("orca is on the accessibility bus", wait(orca_running, 60))
    else:
        print("SKIP: orca is not installed (./dev test installs it): what it says is not checked")
    page = wait(lambda: find(main, pyatspi.ROLE_TEXT, "今日のページ"))
    check("the text area is named 今日のページ", page is not None)
    check("the text area has a description", page is not None and page.description != "")
    save = find(main, pyatspi.ROLE_PUSH_BUTTON, "保存")
    check("the Save button is named 保存", save is not None)

    # A page whose first paragraph wraps, read line by line: each line is a displayed row with
    # its trailing space (and its paragraph's line feed), not the whole paragraph.
    paragraph = " ".join(["今日は朝から雨。", "walked", "to", "the", "station", "傘を忘れた"] * 12)
    written_page = paragraph + "\n二行目"
    date_line = page.queryText().getText(0, -1)  # what a new page holds
    page.queryEditableText().insertText(0, written_page + "\n", len(written_page) + 1)
    check("the page typed in through AT-SPI is there",
          wait(lambda: page.queryText().getText(0, -1) == written_page + "\n" + date_line))
    lines, problems = rows_over_atspi(page)
    print(f"lines over AT-SPI: {[row for row, _, _ in lines]}")
    check(f"each line query gives the row from its start to the next row's: {problems}",
          not problems and "".join(row for row, _, _ in lines) == written_page + "\n" + date_line)
    said = [row for row, _, _ in lines]
    check("the wrapped paragraph is read in rows, the last with its line feed, a row broken at a "
          "space with its space",
          "二行目\n" in said and said.index("二行目\n") >= 3 and
          said[said.index("二行目\n") - 1].endswith("傘を忘れた\n") and
          any(row.endswith(" ") for row in said))
    check("each line is one row on the screen", on_one_row(page, lines))
    if orca is not None:
        # What the user hears: Down from the first row says the second row, not the paragraph.
        page.queryComponent().grabFocus()
        check("the text area takes the focus", wait(lambda: has(page, pyatspi.STATE_FOCUSED)))
        page.queryText().setCaretOffset(0)
        check("the caret goes to the start", wait(lambda: page.queryText().caretOffset == 0))
        since = len(spoken)
        key("Down")
        check(f"on Down orca says the second row: {lines[1][0].strip()!r}",
              wait(lambda: said_in_order(re.escape(lines[1][0].strip()), since=since)))
        print(f"orca said: {spoken[since:]}")
    end = page.queryText().characterCount
    last = page.queryText().getTextAtOffset(end, pyatspi.TEXT_BOUNDARY_LINE_START)
    check(f"the end of the text is in the last row: {last}", tuple(last) == lines[-1] or
          (date_line.endswith("\n") and tuple(last) == ("", end, end)))

    # A modal dialog blocks the main window: its actions do nothing until the dialog closes.
    press(find(main, pyatspi.ROLE_MENU_ITEM, "バージョン情報(A)"))
    about = wait(lambda: window("バージョン情報"))
    check("the menu item バージョン情報 opens the About dialog", about is not None)
    press(save)
    press(find(main, pyatspi.ROLE_MENU_ITEM, "保存場所(S)"))
    time.sleep(1)  # what must not happen: a late change goes unseen, but none is reported wrongly
    check("保存 pressed while the About dialog is up saves nothing", day_files() == [])
    check("保存場所 chosen while the About dialog is up opens nothing",
          window("保存場所の指定") is None)
    if about is not None:
        press(find(about, pyatspi.ROLE_PUSH_BUTTON, "閉じる"))
        check("閉じる closes the About dialog", wait(lambda: window("バージョン情報") is None))
    press(save)
    check("保存 pressed after the dialog closed saves the page", wait(day_files))
    saved = wait(lambda: open(os.path.join(journal, day_files()[0]), "rb").read())
    saved_rows = (saved or b"").decode("utf-8", "replace").split("\r\n")
    check(f"the lines read over AT-SPI are the rows the Save writes: {saved_rows}",
          saved_rows == [row.rstrip("\n") for row, _, _ in lines] + [""])

    press(find(main, pyatspi.ROLE_MENU_ITEM, "保存場所(S)"))
    dialog = wait(lambda: window("保存場所の指定"))
    if not check("the menu item 保存場所 opens the save-location dialog", dialog is not None):
        sys.exit(1)
    label = find(dialog, pyatspi.ROLE_LABEL, "保存場所")
    folders = find(dialog, pyatspi.ROLE_LIST, "フォルダー一覧")
    drives = find(dialog, pyatspi.ROLE_COMBO_BOX)
    check("the folder list is named フォルダー一覧", folders is not None)
    check("the drive selector is named ドライブ", drives is not None and drives.name == "ドライブ")
    check("the label 保存場所 labels the drive selector and the folder list",
          label is not None and related(label, pyatspi.RELATION_LABEL_FOR) == ["ドライブ", "フォルダー一覧"])
    for control in (folders, drives):
        check(f"{control.name} is labelled by 保存場所",
              related(control, pyatspi.RELATION_LABELLED_BY) == ["保存場所"])

    parts = journal.strip("/").split("/")
    # Tab from 決定, where the dialog opens, into the folder list, once the user has heard so.
    check("the dialog opens with the focus on 決定",
          wait(lambda: has(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "決定"), pyatspi.STATE_FOCUSED)))
    if orca is not None:
        check("orca names 決定 as the dialog opens",
              wait(lambda: said_in_order(r"保存場所の指定 dialog\.", r"決定 push button\.")))
    since = len(spoken)
    key("Tab")
    check("Tab puts the focus on the folder list", wait(lambda: has(folders, pyatspi.STATE_FOCUSED)))
    row = wait(lambda: focused_row(folders))
    check("the current folder's row is the focused, selected item of the folder list",
          row is not None and row.name == parts[-1])
    if orca is not None:
        check(f"orca names the list, then the current folder {parts[-1]}",
              wait(lambda: said_in_order(r"List with [0-9]+ items?\.", re.escape(parts[-1]) + r"\.",
                                         since=since)))
        print(f"orca said: {spoken[since:]}")

    before = rows(folders)
    expected = ([("/", "上位のフォルダー")] + [(part, "上位のフォルダー") for part in parts[:-1]] +
                [(parts[-1], "現在のフォルダー"), ("alpha", "サブフォルダー"),
                 ("beta", "サブフォルダー")])
    check(f"each folder row tells its kind: {before}", before == expected)
    press(next(row for row in folders if row.name == "alpha"))
    after = wait(lambda: rows(folders) if rows(folders) != before else None)
    check(f"pressing the row alpha opens it: {after}",
          after == expected[:-3] + [(parts[-1], "上位のフォルダー"), ("alpha", "現在のフォルダー")])

    press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "決定"))
    check("決定 closes the dialog", wait(lambda: window("保存場所の指定") is None))
    with open(os.path.join(program_folder, "tavro.ini"), "rb") as settings:
        written = settings.read()
    check(f"決定 writes the folder opened through its row: {written!r}",
          written == (journal + "/alpha\r\n").encode())

    # The drive rows after the drive changes: the list of drives opened and closed once, then
    # the next drive chosen with the arrow key on the closed selector.
    press(find(main, pyatspi.ROLE_MENU_ITEM, "保存場所(S)"))
    dialog = wait(lambda: window("保存場所の指定"))
    drives = find(dialog, pyatspi.ROLE_COMBO_BOX)
    names = [row.name for row in drives[0]]
    if len(names) < 2:
        print(f"SKIP: one drive only ({names}): the drive rows' states are not checked")
    elif check(f"one drive row is selected: {selected_rows(drives)} of {names}",
               wait(lambda: len(selected_rows(drives)) == 1)):
        first = selected_rows(drives)
        press(drives, "ShowMenu")
        check("ShowMenu opens the list of drives", wait(lambda: showing(drives[0])))
        press(drives, "ShowMenu")
        check("ShowMenu again closes it", wait(lambda: not showing(drives[0])))
        # The next drive, or the one before the last.
        step, index = ("Down", 1) if names.index(first[0]) + 1 < len(names) else ("Up", -1)
        expected = [names[names.index(first[0]) + index]]
        drives.queryComponent().grabFocus()
        check("the drive selector takes the focus", wait(lambda: has(drives, pyatspi.STATE_FOCUSED)))
        key(step)
        now = wait(lambda: selected_rows(drives) if selected_rows(drives) != first else None)
        check(f"after {step} the newly chosen drive's row alone is selected: {now}",
              now == expected)
finally:
    if orca is not None:
        orca.kill()
        orca.wait()
    stop(program)


sys.exit(1 if failures else 0)
