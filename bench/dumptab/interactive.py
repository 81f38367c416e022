#!/usr/bin/env python3
"""Compares an export started with F2 in the editor (under tmux) with the
same export in batch mode:

    interactive.py [--instructions] DUMPTAB TABLE

Both are timed as bench/loadtab/interactive.py times the import, from the
ASCII file's birth to its last write, in the same rounds of one run each in
turn, always into a new file; the same figures are printed. --instructions
counts the runs under callgrind instead, as bench/loadtab/interactive.py
does (the empty run exports a table of no records)."""
import glob
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "loadtab"))
from dumptab_e2e import answer  # noqa: E402
from interactive import alternating, import_seconds as written_seconds, report  # noqa: E402
from interactive import counted, counted_on_screen, extra_report  # noqa: E402
from tmux_harness import Pane  # noqa: E402


def batch(dumptab, table, ascii):
    if os.path.exists(ascii):
        os.remove(ascii)
    subprocess.run([dumptab, "--batch", table, ascii], check=True, stderr=subprocess.DEVNULL)
    return written_seconds(ascii)


def interactive(dumptab, table, ascii, size):
    if os.path.exists(ascii):
        os.remove(ascii)
    with Pane([dumptab, table, ascii], cwd=os.path.dirname(ascii)) as pane:
        pane.wait_for(r"Deleted Fl")
        pane.send("F2")
        answer(pane, r"Should I include the Deleted Record Flag\?", "n")
        answer(pane, r"Save a DEFINITION FILE", "n")
        pane.wait_until(lambda: os.path.exists(ascii) and os.path.getsize(ascii) == size
                        and pane.rows()[22].strip() == "", "the export to end", timeout=120)
        pane.send("Escape")
        pane.wait_exit()
    return written_seconds(ascii)


def instructions(dumptab, table, work):
    ascii = os.path.join(work, "out.txt")
    out = os.path.join(work, "callgrind.out")
    # A table of the same fields and no records: the header up to its end mark.
    with open(table, "rb") as f:
        head = f.read(32)
        header = head + f.read(int.from_bytes(head[8:10], "little") - 32)
    records = int.from_bytes(head[4:8], "little")
    empty_table = os.path.join(work, "empty.dbf")
    with open(empty_table, "wb") as f:
        f.write(header[:4] + bytes(4) + header[8:] + b"\x1a")
    empty = counted([dumptab, "--batch", empty_table, ascii], work, out)
    os.remove(ascii)
    batch_run = counted([dumptab, "--batch", table, ascii], work, out)
    size = os.path.getsize(ascii)
    os.remove(ascii)

    def esc(pane):
        pane.wait_for(r"Deleted Fl", timeout=120)
        pane.send("Escape")

    def f2(pane):
        pane.wait_for(r"Deleted Fl", timeout=120)
        pane.send("F2")
        answer(pane, r"Should I include the Deleted Record Flag\?", "n")
        answer(pane, r"Save a DEFINITION FILE", "n")
        pane.wait_until(lambda: os.path.exists(ascii) and os.path.getsize(ascii) == size
                        and pane.rows()[22].strip() == "", "the export to end", timeout=1200)
        pane.send("Escape")

    editor = counted_on_screen([dumptab, table, ascii], work, out, esc)
    f2_run = counted_on_screen([dumptab, table, ascii], work, out, f2)
    for path in glob.glob(out + "*"):
        os.remove(path)
    extra_report("export of %s" % table, records, f2_run, editor, batch_run, empty)


def main():
    args = sys.argv[1:]
    count = "--instructions" in args
    dumptab, table = (os.path.abspath(a) for a in args if a != "--instructions")
    with tempfile.TemporaryDirectory(prefix="dumptab-bench-", dir=os.path.dirname(table)) as work:
        if count:
            instructions(dumptab, table, work)
            return
        ascii = os.path.join(work, "out.txt")
        batch(dumptab, table, ascii)
        size = os.path.getsize(ascii)
        interactive(dumptab, table, ascii, size)
        batch_times, screen_times = alternating(
            lambda: batch(dumptab, table, ascii), lambda: interactive(dumptab, table, ascii, size))
    report("export of %s, birth to last write of the ASCII file" % table, batch_times,
           screen_times)


if __name__ == "__main__":
    main()
