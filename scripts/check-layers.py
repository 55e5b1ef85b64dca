#!/usr/bin/env python3
"""The layers of the code, checked from the sources (the ctest entry "layers").

1. A window-free core includes nothing of the forms layer: the files of a
   core folder (below, and every folder that has a ui/ folder beside its own
   files, without ui/, tests/ and res/) include no header of platform/forms,
   foundation/ui or any ui/ folder.
2. Handles have owners (platform/rtl/Handles.h): production code outside
   platform/rtl calls none of the functions that close a handle by hand.

Fails naming every file and line that breaks a rule.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Cores that have no window of their own (their forms, if any, lie in ui/).
CORE_FOLDERS = ["foundation", "copyengine", "crypto_mail/crypto"]
# Folders whose core and forms must be apart: <folder> and <folder>/ui.
LAYERED_FOLDERS = ["foundation", "crypto_mail/mail"]
# Folders of the tests and tools, not shipped.
NOT_PRODUCTION = {"tests", "tools", "bench", "build"}

FORMS_INCLUDE = re.compile(r'^\s*#\s*include\s*"((platform/forms/|foundation/ui/|[\w/]+/ui/)[^"]*)"')
CLOSERS = ("CloseHandle", "FindClose", "RegCloseKey", "DeleteObject", "DeleteDC", "ReleaseDC", "FreeLibrary")
# A call of the system's function: not a member (x.FindClose, p->FindClose,
# T::FindClose) and not a declaration (void FindClose(...)).
CLOSE_CALL = re.compile(r"(?<![\w.>])(?<!\w::)(::)?\b(" + "|".join(CLOSERS) + r")\s*\(")
DECLARATION = re.compile(r"\b(void|BOOL|bool|int|LONG|virtual)\s+(::)?(" + "|".join(CLOSERS) + r")\s*\(")


def sources(folder, recurse):
    top = os.path.join(ROOT, folder)
    for dirpath, dirnames, filenames in os.walk(top):
        rel = os.path.relpath(dirpath, ROOT).replace(os.sep, "/")
        dirnames[:] = [d for d in dirnames if d not in NOT_PRODUCTION and not d.startswith(".")]
        if not recurse:
            dirnames[:] = []
        for name in sorted(filenames):
            if name.endswith((".cpp", ".h", ".c")):
                yield rel + "/" + name, os.path.join(dirpath, name)


def strip_comment(line):
    return line.split("//", 1)[0]


def main():
    problems = []
    layered = set(LAYERED_FOLDERS)
    for entry in sorted(os.listdir(ROOT)):
        if os.path.isdir(os.path.join(ROOT, entry, "ui")):
            layered.add(entry)
    for folder in LAYERED_FOLDERS:
        if not os.path.isdir(os.path.join(ROOT, folder, "ui")):
            problems.append(f"{folder}: no folder {folder}/ui for its forms")
    for folder in sorted(set(CORE_FOLDERS) | layered):
        for rel, path in sources(folder, recurse=False):
            with open(path, encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = FORMS_INCLUDE.match(line)
                    if m:
                        problems.append(f"{rel}:{n}: a window-free core includes \"{m.group(1)}\"")

    for entry in sorted(os.listdir(ROOT)):
        if entry in NOT_PRODUCTION or entry.startswith(".") or not os.path.isdir(os.path.join(ROOT, entry)):
            continue
        for rel, path in sources(entry, recurse=True):
            if rel.startswith("platform/rtl/"):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    code = strip_comment(line)
                    if DECLARATION.search(code):
                        continue
                    m = CLOSE_CALL.search(code)
                    if m:
                        problems.append(f"{rel}:{n}: closes a handle by hand ({m.group(2)}); "
                                        "give it an owner of platform/rtl/Handles.h")

    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)")
        return 1
    print("check-layers: cores without windows, handles with owners")
    return 0


if __name__ == "__main__":
    sys.exit(main())
