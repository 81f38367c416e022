#!/usr/bin/env python3
"""Compares an export started with F2 in the editor (under tmux) with the
same export in batch mode:

    interactive.py DUMPTAB TABLE

Both are timed as bench/loadtab/interactive.py times the import, from the
ASCII file's birth to its last write, in the same rounds of one run each in
turn, always into a new file; the same figures are printed."""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "loadtab"))
from dumptab_e2e import answer  # noqa: E402
from interactive import alternating, import_seconds as written_seconds, report  # noqa: E402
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


def main():
    dumptab, table = (os.path.abspath(a) for a in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix="dumptab-bench-", dir=os.path.dirname(table)) as work:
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
