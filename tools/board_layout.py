#!/usr/bin/env python3
"""Writes cmake/BoardLayout.ld: the order of the program's code, from runs of the program.

Usage: tools/board_layout.py [BUILD_DIR]   (the release build, build/ by default)

A running board wakes once a second and touches only the code of its start and of its tick,
about a third of the program; the rest (the menus, the help, the save, the messages) waits.
The kernel maps a program's code in blocks of up to 64 KB around each page first executed, so
code that runs apart from other code that runs costs whole blocks of memory. The build lays the
code out in the order this script writes: the tick's functions ([[gnu::hot]]), then every other
function a board executes from its start to its end, then what the help, the setup menu and the
colour menu add, then everything else.

The script runs the built program twice under valgrind's callgrind on a pseudo-terminal of
80 x 25 (a board for a few seconds, then Esc; a board with F1, Esc, F2, Esc, F4, Esc, then Esc),
takes the addresses it executed and finds their input sections in the linker's map of that
build (quorvale_bare.map). Sections of a function have names of their own (-ffunction-sections)
and are listed by name; the code of a library built without them is listed by its archive and
member. Run it after large changes of the code: the build's layout check
(cmake/CheckHotLayout.cmake) fails when most of the list no longer matches.
"""

import bisect
import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(HERE, "cmake", "BoardLayout.ld")

BOARD_KEYS = []
MENU_KEYS = ["\x1bOP", "\x1b", "\x1bOQ", "\x1b", "\x1bOS", "\x1b"]


def run_under_callgrind(program, keys, workdir):
    """Runs the program on a pseudo-terminal, lets it tick, presses the keys, ends it. Returns
    the profiles of three parts: the start up to a few seconds after the first frame, four
    seconds of the board alone (its ticks), and the rest up to the end; and the address the
    program's file was mapped at."""
    profile = os.path.join(workdir, "callgrind.out")
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    env.pop("TMUX", None)
    env.pop("STY", None)
    child = subprocess.Popen(
        ["valgrind", "--tool=callgrind", "--dump-instr=yes",
         "--callgrind-out-file=" + profile, "--log-file=" + os.path.join(workdir, "valgrind.log"),
         program],
        stdin=slave, stdout=slave, stderr=slave, env=env, cwd=workdir, start_new_session=True)
    os.close(slave)

    def pump(seconds):
        end = time.monotonic() + seconds
        got = 0
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return got
            ready, _, _ = select.select([master], [], [], left)
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return got
                if not data:
                    return got
                got += len(data)

    # The board's first frame under valgrind takes a few seconds.
    deadline = time.monotonic() + 60
    while pump(0.5) == 0 and time.monotonic() < deadline and child.poll() is None:
        pass
    pump(4)
    # Where the program's file is mapped: valgrind names code outside the file's .text section
    # (the board's own stretch among it) only by its address in memory.
    base = None
    with open("/proc/%d/maps" % child.pid, encoding="utf-8") as maps:
        for line in maps:
            fields = line.split()
            if len(fields) >= 6 and fields[5] == program and int(fields[2], 16) == 0:
                base = int(fields[0].split("-")[0], 16)
                break
    # The parts, dumped by valgrind as profile.1 and profile.2, the rest as profile itself.
    for part in ("start", "ticks"):
        subprocess.run(["callgrind_control", "--dump=" + part, str(child.pid)], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pump(4)
    for key in keys:
        os.write(master, key.encode())
        pump(2)
    os.write(master, b"\x1b")
    try:
        end = time.monotonic() + 60
        while child.poll() is None and time.monotonic() < end:
            pump(0.2)
    finally:
        if child.poll() is None:
            child.kill()
        child.wait()
        os.close(master)
    parts = [profile + ".1", profile + ".2", profile]
    if not all(os.path.exists(part) for part in parts) or base is None:
        log = os.path.join(workdir, "valgrind.log")
        tail = ""
        if os.path.exists(log):
            tail = open(log, encoding="utf-8", errors="replace").read()[-2000:]
        sys.exit("board_layout: no profile from valgrind\n" + tail)
    return parts, base


def executed_addresses(profile, program, base):
    """The instruction addresses of the program file that the profile counted, as linked: those
    of its .text section as valgrind gives them, the others (an object without a name there)
    less the address the file was mapped at."""
    objects, current, address, found, callSite = {}, None, 0, set(), False
    for line in open(profile, encoding="utf-8", errors="replace"):
        m = re.match(r"(c?ob)=\((\d+)\)(?: (.*))?", line)
        if m:
            kind, number, name = m.groups()
            if name:
                objects[number] = name.strip()
            if kind == "ob":
                current = number
            continue
        if line.startswith("calls="):
            # The next line is the call's cost, counted at the calling instruction: the caller
            # is only waiting there (a loop's caller would otherwise join the tick).
            callSite = True
            continue
        if line.startswith(("fn=", "cfn=", "fl=", "fi=", "fe=", "cfi=", "cfl=")):
            continue
        m = re.match(r"(0x[0-9a-f]+|[+-]\d+|\*)\s", line)
        if not m:
            continue
        step = m.group(1)
        if step.startswith("0x"):
            address = int(step, 16)
        elif step != "*":
            address += int(step)
        if callSite:
            callSite = False
            continue
        name = objects.get(current)
        if name == program:
            found.add(address)
        elif name == "???" and address >= base:
            found.add(address - base)
    return found


def code_sections(map_path):
    """(address, size, section, input file) of every input section of code in the map."""
    text = open(map_path, encoding="utf-8", errors="replace").read()
    at = text.find("Linker script and memory map")
    if at < 0:
        sys.exit("board_layout: " + map_path + " is not a linker map")
    sections, pending = [], None
    for line in text[at:].split("\n"):
        m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1), m.group(4)))
            pending = None
            continue
        m = re.match(r"^ (\.\S+)$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m and pending:
            sections.append((int(m.group(1), 16), int(m.group(2), 16), pending, m.group(3)))
        pending = None
    return sorted(s for s in sections if s[1] > 0 and re.match(r"\.text(\.|$)", s[2]))


def touched(sections, addresses):
    starts = [s[0] for s in sections]
    hit = set()
    for a in addresses:
        k = bisect.bisect_right(starts, a) - 1
        if k >= 0 and sections[k][0] <= a < sections[k][0] + sections[k][1]:
            hit.add(k)
    return hit


def pattern(section, source):
    """The linker-script pattern of one input section."""
    if section.startswith(".text.hot"):
        return None  # all of them come first anyway
    # A function's own section is named after it; a library's plain .text by its member.
    if re.match(r"\.text\.(unlikely|startup|exit)?$", section) or section == ".text":
        m = re.match(r"(?:.*/)?([^/()]+)\(([^()]+)\)$", source)
        where = "*" + m.group(1) + ":" + m.group(2) if m else "*" + os.path.basename(source)
        return where + "(" + section + ")"
    return "*(" + section + ")"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "build")
    program = os.path.join(build, "quorvale")
    map_path = os.path.join(build, "quorvale_bare.map")
    for needed in (program, map_path):
        if not os.path.exists(needed):
            sys.exit("board_layout: " + needed + " is missing: build the release program first")
    if shutil.which("valgrind") is None:
        sys.exit("board_layout: valgrind is needed (Debian: apt-get install valgrind)")
    sections = code_sections(map_path)
    tiers, ticks = [], set()
    with tempfile.TemporaryDirectory(prefix="quorvale-layout-") as workdir:
        copy = os.path.join(workdir, "quorvale")
        for keys in (BOARD_KEYS, MENU_KEYS):
            shutil.copy2(program, copy)
            parts, base = run_under_callgrind(copy, keys, workdir)
            hit = [touched(sections, executed_addresses(part, copy, base)) for part in parts]
            if not keys:
                ticks = hit[1]
            tiers.append(set().union(*hit))
            for part in parts:
                os.remove(part)
    board, menus = tiers[0] - ticks, tiers[1] - tiers[0]
    # A board that did not start (a message, a damaged file) executes a few dozen functions.
    if len(ticks) < 10 or len(board) < 60 or len(tiers[1]) <= len(tiers[0]):
        sys.exit("board_layout: the runs executed only %d and %d sections: the program did not"
                 " run its board and menus under valgrind; nothing written"
                 % (len(tiers[0]), len(tiers[1])))

    lines = [
        "/* The order of the program's code: the tick's functions, then what a running board",
        "   executes, then what the help and the menus add; everything else after them, in the",
        "   linker's own order. Written by tools/board_layout.py from runs of the program. */",
        "SECTIONS",
        "{",
        "  .text.board :",
        "  {",
        "    *(.text.hot .text.hot.*)",
    ]
    for title, tier in (("the rest of the tick", ticks), ("a running board", board),
                        ("the help and the menus", menus)):
        lines.append("    /* " + title + " */")
        seen = set()
        for k in sorted(tier):
            p = pattern(sections[k][2], sections[k][3])
            if p and p not in seen:
                seen.add(p)
                lines.append("    " + p)
    lines += ["  }", "}", "INSERT BEFORE .text;", ""]
    with open(OUTPUT, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))
    size = lambda tier: sum(sections[k][1] for k in tier)
    print("board_layout: %d sections (%d bytes) of the tick, %d (%d bytes) more of a board, %d"
          " (%d bytes) of the menus, of %d (%d bytes); written to %s"
          % (len(ticks), size(ticks), len(board), size(board), len(menus), size(menus),
             len(sections), sum(s[1] for s in sections), os.path.relpath(OUTPUT, HERE)))


if __name__ == "__main__":
    main()
