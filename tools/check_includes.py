#!/usr/bin/env python3
"""Holds the walls between the rooms of the tree: which folder may include which.

Usage: tools/check_includes.py [BUILD_DIR]

Every #include "..." of src/, tests/ and tools/ is resolved to a file of the tree, and so is
every #include <...> that names one, and checked against MAY_INCLUDE, the one table of the
walls. src/pc must also stay free of system headers and virtual functions: the PC is plain data
and arithmetic that every room may use. With a build folder, every source file of those folders
must also be compiled by that build (compile_commands.json), so that no file sits in the tree
unbuilt (the fuzz, end-to-end and install tests only where the build makes some of them).
Prints one line per fault and fails if there is any.
"""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>", re.M)
VIRTUAL = re.compile(r"\bvirtual\b")
# Comments, and the string and character literals a comment marker may stand in.
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)

# The rooms of src/ and what each may include besides itself, lowest first. main.cpp alone puts
# the program together from the app and the terminal host.
SRC = {
    "pc": [],
    "host": ["pc"],
    "terminal": ["host", "pc"],
    "screen": ["pc"],
    "store": ["host", "pc"],
    "core": ["screen", "store", "host", "pc"],
    "setup": ["core", "screen", "store", "host", "pc"],
    "app": ["setup", "core", "screen", "store", "host", "pc"],
}
EVERYTHING = sorted(SRC)

# Who may include what: a folder (or a single file) of the tree -> the folders it may include.
# A test room sees its room of src/, what that room may include, and the test support of those;
# the end-to-end tests see the program only as a user does, in a terminal.
MAY_INCLUDE = {f"src/{room}": [f"src/{r}" for r in [room] + below] for room, below in SRC.items()}
MAY_INCLUDE["src/main.cpp"] = [f"src/{r}" for r in EVERYTHING]
MAY_INCLUDE["tools/attach_block.cpp"] = ["src/core", "src/store", "src/host", "src/pc"]
for room in SRC:
    seen = [room] + SRC[room]
    allowed = [f"src/{r}" for r in seen] + [f"tests/support/{r}" for r in seen]
    MAY_INCLUDE[f"tests/unit/{room}"] = allowed + [f"tests/unit/{room}"]
    MAY_INCLUDE[f"tests/support/{room}"] = allowed
MAY_INCLUDE["tests/unit/program"] = (
    [f"src/{r}" for r in EVERYTHING]
    + [f"tests/support/{r}" for r in EVERYTHING]
    + ["tests/unit/program"]
)
# The fuzz targets drive the room they are named for; three of them are the terminal's.
NOT_TERMINAL = [r for r in EVERYTHING if r != "terminal"]
MAY_INCLUDE["tests/fuzz"] = [f"src/{r}" for r in NOT_TERMINAL] + [
    f"tests/support/{r}" for r in NOT_TERMINAL
]
for target in ("key_decoder", "screen_beneath", "terminfo"):
    MAY_INCLUDE[f"tests/fuzz/{target}.cpp"] = ["src/terminal", "src/host", "src/pc"]
MAY_INCLUDE["tests/e2e"] = ["tests/e2e"]
MAY_INCLUDE["tests/install"] = ["tests/e2e"]
# Include folders a build adds besides src/ and the test support (CMakeLists.txt).
EXTRA_DIRS = {"tests/install": ["tests/e2e"]}

SOURCE_FOLDERS = ("src", "tests", "tools")
EXTENSIONS = (".cpp", ".h")


def without_comment(match):
    """A comment as its line ends alone (the lines keep their numbers); a literal as it is."""
    found = match.group(0)
    return found if found[0] in "\"'" else "\n" * found.count("\n")


def rule_for(path):
    """The entry of MAY_INCLUDE that governs path: the longest that is the path or a folder of it."""
    best = None
    for key in MAY_INCLUDE:
        if path == key or path.startswith(key + "/"):
            if best is None or len(key) > len(best):
                best = key
    return best


def folder_of(path):
    """The folder a rule names for an included file: src/<room> or tests/<part>[/<room>]."""
    parts = path.split("/")
    if parts[0] == "tests" and parts[1] in ("unit", "support") and len(parts) > 3:
        return "/".join(parts[:3])
    return "/".join(parts[:2])


def resolve(include, including, quoted=True):
    """The tree's file an #include names, relative to the tree, or None. The <...> form is not
    looked for beside the including file, as the compiler does not look there either."""
    candidates = [os.path.join(os.path.dirname(including), include)] if quoted else []
    candidates.append(os.path.join("src", include))
    for folder, extra in EXTRA_DIRS.items():
        if including.startswith(folder + "/"):
            candidates += [os.path.join(e, include) for e in extra]
    support = os.path.join(HERE, "tests", "support")
    for room in sorted(os.listdir(support)) if os.path.isdir(support) else []:
        candidates.append(os.path.join("tests", "support", room, include))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(HERE, candidate)):
            return candidate
    return None


def tree_files():
    for top in SOURCE_FOLDERS:
        for directory, _, names in os.walk(os.path.join(HERE, top)):
            for name in sorted(names):
                if name.endswith(EXTENSIONS):
                    yield os.path.relpath(os.path.join(directory, name), HERE)


def check_includes(files):
    faults = []
    for path in files:
        with open(os.path.join(HERE, path), encoding="utf-8") as f:
            text = f.read()
        rule = rule_for(path)
        code = COMMENT.sub(without_comment, text)
        if path.startswith("src/pc/"):
            for header in SYSTEM_INCLUDE.findall(code):
                if header.endswith(".h") and resolve(header, path, quoted=False) is None:
                    faults.append(f"{path}: the PC includes no system header (<{header}>)")
            if VIRTUAL.search(code):
                faults.append(f"{path}: the PC has no virtual functions")
        for match in INCLUDE.finditer(code):
            include = match.group(1)
            line = code.count("\n", 0, match.start()) + 1
            target = resolve(include, path)
            if target is None:
                faults.append(f'{path}:{line}: "{include}" is no file of the tree')
                continue
            faults += wall_faults(path, line, include, target, rule)
        # The <...> form finds the tree's files as well (its folders are include folders): a file
        # of the tree named so is held by the same walls.
        for match in SYSTEM_INCLUDE.finditer(code):
            include = match.group(1)
            target = resolve(include, path, quoted=False)
            if target is not None:
                line = code.count("\n", 0, match.start()) + 1
                faults += wall_faults(path, line, include, target, rule)
    return faults


def wall_faults(path, line, include, target, rule):
    """The fault of one include of the tree's file target, as a list of none or one."""
    if rule is None:
        return [f"{path}:{line}: no rule says what this folder may include"]
    if folder_of(target) == folder_of(path) or folder_of(target) in MAY_INCLUDE[rule]:
        return []
    return [
        f'{path}:{line}: "{include}" ({folder_of(target)}) is outside its walls;'
        f" {rule} may include {', '.join(MAY_INCLUDE[rule]) or 'nothing of the tree'}"
    ]


# Folders a build may leave out as a whole (the fuzz targets need clang; the end-to-end and
# install tests can be turned off or cut down to a filter): checked only where it builds some.
OPTIONAL = ("tests/fuzz/", "tests/e2e/", "tests/install/")


def check_built(files, build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        built = {os.path.relpath(os.path.realpath(e["file"]), os.path.realpath(HERE))
                 for e in json.load(f)}
    left_out = [o for o in OPTIONAL if not any(b.startswith(o) for b in built)]
    return [
        f"{path}: not compiled by {build} (list it in CMakeLists.txt)"
        for path in files
        if path.endswith(".cpp") and path not in built and not path.startswith(tuple(left_out))
    ]


def main():
    files = sorted(tree_files())
    faults = check_includes(files)
    if len(sys.argv) > 1:
        faults += check_built(files, sys.argv[1])
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"include rules: {len(files)} files within their walls")
    return 0


if __name__ == "__main__":
    sys.exit(main())
