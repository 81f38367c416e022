#!/usr/bin/env python3
"""Compares an import started with F2 in the editor (under tmux) with the
same import in batch mode:

    interactive.py LOADTAB DEFINITION ASCII

Both are timed the same way, from the table's birth to its last write (the
table file's birth and modification times), always into a new file: after
a pair of warm-up runs, seven rounds of one batch run and one interactive
run in turn, so that the page cache's writing back of the runs before and
any drift of the machine fall on both alike. The best times (the runs least
disturbed by other work on the machine), the medians, and the interactive
run's speed as a share of the batch run's are printed."""
import os
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
from tmux_harness import Pane  # noqa: E402

RUNS = 7


def import_seconds(table):
    born, written = subprocess.run(["stat", "-c", "%.9W %.9Y", table], capture_output=True,
                                   text=True, check=True).stdout.split()
    if float(born) == 0:
        sys.exit("this file system does not keep birth times")
    return float(written) - float(born)


def batch(loadtab, definition, ascii, table):
    if os.path.exists(table):
        os.remove(table)
    subprocess.run([loadtab, "--batch", "--overwrite", definition, ascii, table],
                   check=True, stderr=subprocess.DEVNULL)
    return import_seconds(table)


def interactive(loadtab, definition, ascii, table, size):
    if os.path.exists(table):
        os.remove(table)
    with Pane([loadtab, definition, ascii, table], cwd=os.path.dirname(table)) as pane:
        pane.wait_for(r"Field Name")
        pane.send("F2")
        pane.wait_until(lambda: os.path.exists(table) and os.path.getsize(table) == size
                        and pane.rows()[22].strip() == "", "the import to end", timeout=120)
        pane.send("Escape")
        pane.wait_exit()
    return import_seconds(table)


def alternating(batch_run, screen_run):
    """RUNS rounds of a batch run and an interactive run in turn."""
    batch_times, screen_times = [], []
    for _ in range(RUNS):
        batch_times.append(batch_run())
        screen_times.append(screen_run())
    return batch_times, screen_times


def report(what, batch_times, screen_times):
    b, s = min(batch_times), min(screen_times)
    print("== %s (best of %d)" % (what, RUNS))
    print("  medians: batch %.3f s, interactive %.3f s"
          % (statistics.median(batch_times), statistics.median(screen_times)))
    print("  batch       %8.3f s" % b)
    print("  interactive %8.3f s" % s)
    print("  interactive speed / batch speed %.2f  (target >= 0.95)" % (b / s))


def main():
    loadtab, definition, ascii = (os.path.abspath(a) for a in sys.argv[1:4])
    with tempfile.TemporaryDirectory(prefix="loadtab-bench-", dir=os.path.dirname(ascii)) as work:
        table = os.path.join(work, "out.dbf")
        batch(loadtab, definition, ascii, table)
        size = os.path.getsize(table)
        interactive(loadtab, definition, ascii, table, size)
        batch_times, screen_times = alternating(
            lambda: batch(loadtab, definition, ascii, table),
            lambda: interactive(loadtab, definition, ascii, table, size))
    report("import of %s, birth to last write of the table" % ascii, batch_times, screen_times)


if __name__ == "__main__":
    main()
