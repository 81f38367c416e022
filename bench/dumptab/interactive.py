#!/usr/bin/env python3
"""Compares an export started with F2 in the editor (under tmux) with the
same export in batch mode:

    interactive.py DUMPTAB TABLE

Both are timed the same way, from the ASCII file's birth to its last write
(its birth and modification times), five times each and always into a new
file. The best times (the runs least disturbed by other work on the
machine), the medians, and the interactive run's speed as a share of the
batch run's are printed."""
import os
import re
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
from tmux_harness import Pane  # noqa: E402

RUNS = 5


def export_seconds(path):
    born, written = subprocess.run(["stat", "-c", "%.9W %.9Y", path], capture_output=True,
                                   text=True, check=True).stdout.split()
    if float(born) == 0:
        sys.exit("this file system does not keep birth times")
    return float(written) - float(born)


def batch(dumptab, table, ascii):
    if os.path.exists(ascii):
        os.remove(ascii)
    subprocess.run([dumptab, "--batch", table, ascii], check=True, stderr=subprocess.DEVNULL)
    return export_seconds(ascii)


def answer(pane, prompt, key):
    """Types key at a question, again while it is still shown (keys typed
    while the program beeps are dropped)."""
    regex = re.compile(prompt)
    pane.wait_for(prompt)
    for _ in range(20):
        pane.send_text(key)
        try:
            pane.wait_until(lambda: not regex.search(pane.rows()[20]), "an answer", timeout=1)
            return
        except AssertionError:
            continue
    raise AssertionError("the question %r took no answer" % prompt)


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
    return export_seconds(ascii)


def main():
    dumptab, table = (os.path.abspath(a) for a in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix="dumptab-bench-", dir=os.path.dirname(table)) as work:
        ascii = os.path.join(work, "out.txt")
        batch_times = [batch(dumptab, table, ascii) for _ in range(RUNS)]
        size = os.path.getsize(ascii)
        screen_times = [interactive(dumptab, table, ascii, size) for _ in range(RUNS)]
    b, s = min(batch_times), min(screen_times)
    print("== export of %s, birth to last write of the ASCII file (best of %d)" % (table, RUNS))
    print("  medians: batch %.3f s, interactive %.3f s"
          % (statistics.median(batch_times), statistics.median(screen_times)))
    print("  batch       %8.3f s" % b)
    print("  interactive %8.3f s" % s)
    print("  interactive speed / batch speed %.2f  (target >= 0.95)" % (b / s))


if __name__ == "__main__":
    main()
