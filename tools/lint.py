#!/usr/bin/env python3
"""Lints the C++ files of src/, tests/ and tools/ with clang-tidy, in parallel.

Usage: tools/lint.py BUILD_DIR [JOBS [OTHER_BUILD_DIR...]]

The compile commands are the configured build's (compile_commands.json); a file that build does
not compile is taken from the first other build that does (the fuzz targets, which only the
clang build with the sanitizers makes). A file that passed is
remembered in BUILD_DIR/lint-passed/ under a hash of everything its verdict depends on: the
clang-tidy version, .clang-tidy, its compile command, the file and every header of the tree it
includes (followed through the include directories of its command). Only the files whose hash
is new are checked again, so an unchanged tree lints in a moment and the verdict stays the same.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("src/", "tests/", "tools/")
# Both forms: a header of the tree named with <...> is found through the include folders too.
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.M)
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def include_dirs(arguments, directory):
    dirs = []
    for i, arg in enumerate(arguments):
        path = None
        if arg in ("-I", "-isystem", "-iquote") and i + 1 < len(arguments):
            path = arguments[i + 1]
        elif arg.startswith("-I") and len(arg) > 2:
            path = arg[2:]
        if path:
            dirs.append(os.path.normpath(os.path.join(directory, path)))
    return dirs


def closure(source, dirs, cache):
    """The file and the headers of this tree it includes, directly or not."""
    seen, todo = [], [source]
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.append(path)
        if path not in cache:
            with open(path, encoding="utf-8", errors="replace") as f:
                cache[path] = INCLUDE.findall(f.read())
        for name in cache[path]:
            for base in [os.path.dirname(path)] + dirs:
                candidate = os.path.normpath(os.path.join(base, name))
                if candidate.startswith(HERE + os.sep) and os.path.isfile(candidate):
                    todo.append(candidate)
                    break
    return sorted(seen)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    commands = []  # (build folder, entry), the first build's first
    for folder in [build] + [os.path.abspath(b) for b in sys.argv[3:]]:
        with open(os.path.join(folder, "compile_commands.json"), encoding="utf-8") as f:
            commands += [(folder, entry) for entry in json.load(f)]
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    with open(os.path.join(HERE, ".clang-tidy"), "rb") as f:
        config = f.read()

    units, includes, builds = {}, {}, {}
    for folder, entry in commands:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(source, HERE)
        if not relative.startswith(FOLDERS) or source in units:
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        key = hashlib.sha256(version.encode() + config + " ".join(arguments).encode())
        for path in closure(source, include_dirs(arguments, entry["directory"]), includes):
            with open(path, "rb") as f:
                key.update(path.encode() + b"\0" + f.read() + b"\0")
        units[source] = key.hexdigest()
        builds[source] = folder

    passed = os.path.join(build, "lint-passed")
    os.makedirs(passed, exist_ok=True)
    todo = [s for s, k in sorted(units.items()) if not os.path.exists(os.path.join(passed, k))]

    def tidy(source):
        run = subprocess.run(["clang-tidy", "-p", builds[source], "--quiet", source],
                             capture_output=True, text=True)
        return source, run.returncode, run.stdout + run.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for source, status, output in pool.map(tidy, todo):
            if status == 0:
                open(os.path.join(passed, units[source]), "w", encoding="utf-8").close()
                continue
            failed.append(source)
            lines = [line for line in COLOUR.sub("", output).splitlines()
                     if not re.match(r"\d+ warnings? generated|Suppressed|Use -header-filter", line)]
            print("\n".join(lines), file=sys.stderr)
    relative = [os.path.relpath(s, HERE) for s in failed]
    print(f"lint: {len(units)} files, {len(todo)} checked, {len(units) - len(todo)} unchanged since "
          f"they passed" + (f"; failed: {' '.join(relative)}" if failed else ""))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
