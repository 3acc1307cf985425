#!/usr/bin/env python3
"""Checks the layers the code is built in against what its files include.

    check_includes.py SOURCE_ROOT     check the tree; exit 1 naming each file and line at fault
    check_includes.py --self-test     check that a planted fault in a small tree is found

A layer may include its own headers and those of the layers below it, as listed in ALLOWED.
Tests may include what they test, but never another folder's tests: shared helpers live in
tests/support. Every test program's source must be named in a CMakeLists.txt, since sources
are listed there by name and a file left out would silently not run.
"""

import os
import re
import sys
import tempfile

# app -> dialogs -> toolkit -> storage -> platform; resources and inputmethod for app and toolkit.
ALLOWED = {
    "app": {"dialogs", "toolkit", "storage", "platform", "resources", "inputmethod"},
    "dialogs": {"toolkit", "storage", "platform"},
    "toolkit": {"storage", "platform", "resources", "inputmethod"},
    "inputmethod": set(),
    "storage": {"platform"},
    "platform": set(),
    "resources": set(),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_FOLDERS = {".git", ".cache"}


def includes_of(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, start=1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def source_files(root, folder):
    for directory, folders, files in os.walk(os.path.join(root, folder)):
        folders[:] = sorted(f for f in folders
                            if f not in SKIPPED_FOLDERS and not f.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def is_test_file(relative):
    parts = relative.split("/")
    return parts[0] == "tests" or "tests" in parts[1:-1]


def check(root):
    faults = []
    for layer in sorted(ALLOWED):
        for path in source_files(root, layer):
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            if is_test_file(relative):
                continue
            for number, included in includes_of(path):
                first = included.split("/")[0]
                if first == "..":
                    faults.append(f"{relative}:{number}: includes \"{included}\" by a relative "
                                  "path; name the header's folder instead")
                elif first == "tests":
                    faults.append(f"{relative}:{number}: production code includes the test "
                                  f"file \"{included}\"")
                elif first in ALLOWED and first != layer and first not in ALLOWED[layer]:
                    allowed = ", ".join(sorted(ALLOWED[layer])) or "no other layer"
                    faults.append(f"{relative}:{number}: {layer} may not include {first} "
                                  f"(\"{included}\"); {layer} may use {allowed}")

    listed = ""
    test_sources = []
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders
                            if f not in SKIPPED_FOLDERS and not f.startswith("build"))
        for name in sorted(files):
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                with open(path, encoding="utf-8", errors="replace") as text:
                    listed += text.read()
            if not name.endswith(SOURCE_SUFFIXES) or not is_test_file(relative):
                continue
            if name.startswith("tst_") and name.endswith(".cpp"):
                test_sources.append((relative, name))
            for number, included in includes_of(path):
                parts = included.split("/")
                if "tests" in parts[:-1] and parts[:2] != ["tests", "support"]:
                    faults.append(f"{relative}:{number}: includes \"{included}\" from another "
                                  "folder's tests; shared test helpers go in tests/support")
    for relative, name in test_sources:
        if not re.search(r"(^|[\s/(])" + re.escape(name) + r"($|[\s)])", listed, re.M):
            faults.append(f"{relative}: not named in any CMakeLists.txt, so it is never built")
    return faults


def self_test():
    """A tree with one forbidden include of each kind must give exactly those faults."""
    files = {
        "storage/LineFile.cpp": '#include "platform/Files.h"\n#include "toolkit/TMemo.h"\n',
        "platform/Files.cpp": '#include <string>\n\n#include "storage/LineFile.h"\n',
        "toolkit/TMemo.cpp": '#include "../storage/LineFile.h"\n#include "platform/Files.h"\n',
        "dialogs/Unit3.cpp": '#include "resources/Resources.h"\n',
        "app/Unit1.cpp": '#include "dialogs/Unit3.h"\n#include "resources/Resources.h"\n',
        "app/tests/tst_unit1.cpp": '#include "toolkit/tests/Helper.h"\n'
                                   '#include "tests/support/TestSupport.h"\n',
        "storage/tests/tst_orphan.cpp": '#include "storage/LineFile.h"\n',
        "app/CMakeLists.txt": "tavro_qtests(LINK tavro_app SOURCES tests/tst_unit1.cpp)\n",
    }
    expected = [
        "dialogs/Unit3.cpp:1: dialogs may not include resources",
        "platform/Files.cpp:3: platform may not include storage",
        "storage/LineFile.cpp:2: storage may not include toolkit",
        "toolkit/TMemo.cpp:1: includes \"../storage/LineFile.h\" by a relative path",
        "app/tests/tst_unit1.cpp:1: includes \"toolkit/tests/Helper.h\" from another",
        "storage/tests/tst_orphan.cpp: not named in any CMakeLists.txt",
    ]
    with tempfile.TemporaryDirectory() as root:
        for relative, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
            with open(os.path.join(root, relative), "w", encoding="utf-8") as out:
                out.write(text)
        faults = check(root)
    missing = [e for e in expected if not any(f.startswith(e) for f in faults)]
    extra = [f for f in faults if not any(f.startswith(e) for e in expected)]
    for line in missing:
        print("not found: " + line)
    for line in extra:
        print("unexpected: " + line)
    return 1 if missing or extra else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) outside the allowed layers", file=sys.stderr)
        return 1
    print("includes keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
