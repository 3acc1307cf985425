#!/usr/bin/env python3
"""Checks the layers the code is built in against what its files include.

    check_includes.py SOURCE_ROOT LAYERS     check the tree and the docs' table of layers;
                                             exit 1 naming each file and line at fault
    check_includes.py --quiet --includes-only SOURCE_ROOT LAYERS    the build's check
    check_includes.py --self-test            check that planted faults are found

LAYERS is the file the build writes (build/layers.txt, by cmake/TavroLayers.cmake): one line per
layer, "layer FOLDER qt=0|1 uses FOLDER...", read off the libraries the build links. A layer's
files may include its own headers and those of the layers it uses, and Qt's headers only where
its library links Qt. The plain layers may never include Qt, nor link it, whatever the build
says; forms and storage include no Windows header, forms no POSIX one either. No file includes
by a relative "../" path. Tests may include what they test, but never another folder's tests:
shared helpers live in tests/support. Every test program's source must be named in a
CMakeLists.txt, since sources are listed there by name and a file left out would silently not
run. The table of layers in docs/design.md must name, for each layer, the layers it uses.
"""

import os
import re
import sys
import tempfile

# Plain C++ below the toolkit, whichever front-end is built over them.
PLAIN = {"platform", "storage", "forms"}
NO_WIN32 = {"forms", "storage"}
NO_POSIX = {"forms"}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_FOLDERS = {".git", ".cache"}
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*|q\w+\.h)$")
WIN32_HEADER = re.compile(
    r"^(windows|windef|winbase|winnt|winuser|wingdi|winerror|winnls|winnls32|winreg|winver|"
    r"winsock2?|ws2tcpip|commctrl|commdlg|shellapi|shlobj|shlwapi|shobjidl|objbase|ole2|"
    r"oleauto|imm|tchar|direct|io|knownfolders|fileapi|handleapi|synchapi|processthreadsapi|"
    r"errhandlingapi|stringapiset|versionhelpers|dwmapi|uxtheme)\.h$", re.I)
POSIX_HEADER = re.compile(
    r"^((sys|arpa|netinet|linux|xcb|X11)/.*|unistd|fcntl|pthread|dirent|pwd|grp|dlfcn|poll|"
    r"termios|iconv|langinfo|libgen|mntent|glob|fnmatch|spawn|syslog|utime|sched|semaphore|"
    r"netdb|strings)\.h$")
DOCS_TABLE = "docs/design.md"
TABLE_ROW = re.compile(r"^\|\s*`([\w/]+)/`\s*\|.*\|\s*([^|]*?)\s*\|\s*$")


def read_layers(path):
    """{folder: (links_qt, {folders it uses})} from the file the build writes."""
    layers = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            words = line.split()
            if not words or words[0] != "layer":
                continue
            if len(words) < 4 or not words[2].startswith("qt=") or words[3] != "uses":
                raise ValueError(f"{path}: cannot read the line {line.strip()!r}")
            layers[words[1]] = (words[2] == "qt=1", set(words[4:]))
    # Test helpers are tests, checked as such.
    return {folder: rule for folder, rule in layers.items() if not folder.startswith("tests/")}


def includes_of(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, start=1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def walk(root):
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders
                            if f not in SKIPPED_FOLDERS and not f.startswith("build"))
        for name in sorted(files):
            path = os.path.join(directory, name)
            yield path, name, os.path.relpath(path, root).replace(os.sep, "/")


def is_test_file(relative):
    parts = relative.split("/")
    return parts[0] == "tests" or "tests" in parts[1:-1]


def layer_of(relative, layers):
    """The layer folder holding the file: the longest that is a prefix of its path."""
    found = None
    for folder in layers:
        if relative.startswith(folder + "/") and (found is None or len(folder) > len(found)):
            found = folder
    return found


def layer_of_include(included, layers):
    parts = included.split("/")
    for length in range(len(parts) - 1, 0, -1):
        if "/".join(parts[:length]) in layers:
            return "/".join(parts[:length])
    return None


def check_layer_file(relative, includes, layer, layers, faults):
    links_qt, uses = layers[layer]
    for number, included in includes:
        first = included.split("/")[0]
        where = f"{relative}:{number}"
        target = layer_of_include(included, layers)
        if first == "tests":
            faults.append(f"{where}: production code includes the test file \"{included}\"")
        elif target is not None and target != layer and target not in uses:
            allowed = ", ".join(sorted(uses)) or "no other layer"
            faults.append(f"{where}: {layer} may not include {target} (\"{included}\"); "
                               f"{layer} may use {allowed}")
        elif QT_HEADER.match(included) and (layer in PLAIN or not links_qt):
            faults.append(f"{where}: {layer} may not include Qt (\"{included}\"); it is "
                               "plain C++ below the toolkit")
        elif layer in NO_WIN32 and WIN32_HEADER.match(included):
            faults.append(f"{where}: {layer} may not include a Windows header "
                               f"(\"{included}\"); the system's calls live behind platform/")
        elif layer in NO_POSIX and POSIX_HEADER.match(included):
            faults.append(f"{where}: {layer} may not include a POSIX header "
                               f"(\"{included}\"); the system's calls live behind platform/")


def check_table(root, layers, faults):
    """The docs' table of layers names what each layer may use, as the build links them."""
    path = os.path.join(root, DOCS_TABLE)
    if not os.path.exists(path):
        faults.append(f"{DOCS_TABLE}: missing; it holds the table of layers")
        return
    rows = {}
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, start=1):
            match = TABLE_ROW.match(line)
            # Rows of layers this build has not (the other system's) are left alone.
            if match and match.group(1) in layers:
                uses = {u.strip().strip("`").rstrip("/") for u in match.group(2).split(",")}
                rows[match.group(1)] = (number, uses - {"—", "-", ""})
    for layer, (_, uses) in sorted(layers.items()):
        expected = ", ".join(sorted(uses)) or "—"
        if layer not in rows:
            faults.append(f"{DOCS_TABLE}: the table of layers has no row for `{layer}/` "
                          f"(may use: {expected})")
        elif rows[layer][1] != uses:
            faults.append(f"{DOCS_TABLE}:{rows[layer][0]}: `{layer}/` may use {expected} as the "
                          "build links it; the table says otherwise")


def check(root, layers, with_table=True):
    faults = []
    for layer in sorted(layers):
        if layer in PLAIN and layers[layer][0]:
            faults.append(f"{layer}: its library links Qt; {layer} is plain C++ below the toolkit")
    listed = ""
    test_sources = []
    for path, name, relative in walk(root):
        if name == "CMakeLists.txt" or name.endswith(".cmake"):
            with open(path, encoding="utf-8", errors="replace") as text:
                listed += text.read()
        if not name.endswith(SOURCE_SUFFIXES):
            continue
        includes = list(includes_of(path))
        for number, included in includes:
            if ".." in included.split("/") or included.startswith("./"):
                faults.append(f"{relative}:{number}: includes \"{included}\" by a relative path; "
                              "name the header's folder instead")
        if is_test_file(relative):
            if name.startswith("tst_") and name.endswith(".cpp"):
                test_sources.append((relative, name))
            for number, included in includes:
                parts = included.split("/")
                if "tests" in parts[:-1] and parts[:2] != ["tests", "support"]:
                    faults.append(f"{relative}:{number}: includes \"{included}\" from another "
                                  "folder's tests; shared test helpers go in tests/support")
            continue
        layer = layer_of(relative, layers)
        if layer is not None:
            check_layer_file(relative, includes, layer, layers, faults)
    for relative, name in test_sources:
        if not re.search(r"(^|[\s/(])" + re.escape(name) + r"($|[\s)])", listed, re.M):
            faults.append(f"{relative}: not named in any CMakeLists.txt, so it is never built")
    if with_table:
        check_table(root, layers, faults)
    return faults


def self_test():
    """A tree with one forbidden include of each kind must give exactly those faults."""
    layers_text = """layer tests/support qt=0 uses platform
layer platform qt=0 uses
layer storage qt=0 uses platform
layer forms qt=0 uses platform storage
layer resources qt=1 uses
layer toolkit qt=1 uses forms platform resources storage
layer dialogs qt=1 uses forms platform storage toolkit
layer app qt=1 uses dialogs forms platform resources storage toolkit
layer windows qt=0 uses forms platform storage
"""
    files = {
        "storage/LineFile.cpp": '#include "platform/Files.h"\n#include "toolkit/TMemo.h"\n'
                                '#include <QString>\n#include <windows.h>\n',
        "platform/Files.cpp": '#include <string>\n\n#include "storage/LineFile.h"\n',
        "platform/windows/Files.cpp": '#include <windows.h>\n#include "platform/Files.h"\n',
        "forms/Unit1Form.cpp": '#include <QtCore/QString>\n#include <unistd.h>\n'
                               '#include <Windows.h>\n#include "storage/LineFile.h"\n'
                               '#include "windows/Unit1.h"\n',
        "toolkit/TMemo.cpp": '#include "../storage/LineFile.h"\n#include "platform/Files.h"\n'
                             '#include <QWidget>\n#include "forms/sub/../Unit1Form.h"\n',
        "dialogs/Unit3.cpp": '#include "resources/Resources.h"\n',
        "app/Unit1.cpp": '#include "dialogs/Unit3.h"\n#include "resources/Resources.h"\n'
                         '#include <qglobal.h>\n',
        "windows/Unit1.cpp": '#include <windows.h>\n#include "forms/Unit1Form.h"\n'
                             '#include <QString>\n',
        "app/tests/tst_unit1.cpp": '#include "toolkit/tests/Helper.h"\n'
                                   '#include "tests/support/TestSupport.h"\n'
                                   '#include "../Unit1.h"\n',
        "storage/tests/tst_orphan.cpp": '#include "storage/LineFile.h"\n',
        "app/CMakeLists.txt": "tavro_qtests(LINK tavro_app SOURCES tests/tst_unit1.cpp)\n",
        "docs/design.md": "| folder | holds | may use |\n|---|---|---|\n"
                          "| `app/` | x | dialogs, forms, toolkit, storage, platform, resources |\n"
                          "| `dialogs/` | x | toolkit, storage, platform |\n"
                          "| `toolkit/` | x | forms, storage, platform, resources |\n"
                          "| `forms/` | x | storage, platform |\n"
                          "| `storage/` | x | platform |\n| `platform/` | x | — |\n"
                          "| `resources/` | x | — |\n",
    }
    expected = [
        "dialogs/Unit3.cpp:1: dialogs may not include resources",
        "platform/Files.cpp:3: platform may not include storage",
        "storage/LineFile.cpp:2: storage may not include toolkit",
        "storage/LineFile.cpp:3: storage may not include Qt",
        "storage/LineFile.cpp:4: storage may not include a Windows header",
        "forms/Unit1Form.cpp:1: forms may not include Qt",
        "forms/Unit1Form.cpp:2: forms may not include a POSIX header",
        "forms/Unit1Form.cpp:3: forms may not include a Windows header",
        "forms/Unit1Form.cpp:5: forms may not include windows",
        "windows/Unit1.cpp:3: windows may not include Qt",
        "toolkit/TMemo.cpp:1: includes \"../storage/LineFile.h\" by a relative path",
        "toolkit/TMemo.cpp:4: includes \"forms/sub/../Unit1Form.h\" by a relative path",
        "app/tests/tst_unit1.cpp:1: includes \"toolkit/tests/Helper.h\" from another",
        "app/tests/tst_unit1.cpp:3: includes \"../Unit1.h\" by a relative path",
        "storage/tests/tst_orphan.cpp: not named in any CMakeLists.txt",
        "docs/design.md:4: `dialogs/` may use forms, platform, storage, toolkit as the build",
        "docs/design.md: the table of layers has no row for `windows/`",
    ]
    with tempfile.TemporaryDirectory() as root:
        for relative, text in dict(files, **{"layers.txt": layers_text}).items():
            os.makedirs(os.path.dirname(os.path.join(root, relative)) or root, exist_ok=True)
            with open(os.path.join(root, relative), "w", encoding="utf-8") as out:
                out.write(text)
        faults = check(root, read_layers(os.path.join(root, "layers.txt")))
        # A plain layer whose library links Qt is refused however its files look.
        linked = layers_text.replace("layer storage qt=0", "layer storage qt=1")
        with open(os.path.join(root, "layers.txt"), "w", encoding="utf-8") as out:
            out.write(linked)
        expected.append("storage: its library links Qt")
        faults += [f for f in check(root, read_layers(os.path.join(root, "layers.txt")), False)
                   if f.startswith("storage:")]
    missing = [e for e in expected if not any(f.startswith(e) for f in faults)]
    extra = [f for f in faults if not any(f.startswith(e) for e in expected)]
    for line in missing:
        print("not found: " + line)
    for line in extra:
        print("unexpected: " + line)
    if not missing and not extra:
        print(f"all {len(expected)} planted faults found, nothing else")
    return 1 if missing or extra else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    quiet = "--quiet" in argv
    # The build checks the includes; the test checks the docs' table as well.
    includes_only = "--includes-only" in argv
    args = [a for a in argv[1:] if a not in ("--quiet", "--includes-only")]
    if len(args) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = check(args[0], read_layers(args[1]), with_table=not includes_only)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) or table row(s) outside the layers the build links",
              file=sys.stderr)
        return 1
    if not quiet:
        print("includes keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
