#!/usr/bin/env python3
"""Compares an import started with F2 in the editor (under tmux) with the
same import in batch mode:

    interactive.py [--instructions] LOADTAB DEFINITION ASCII

Both are timed the same way, from the table's birth to its last write (the
table file's birth and modification times), always into a new file: after
a pair of warm-up runs, seven rounds of one batch run and one interactive
run in turn, so that the page cache's writing back of the runs before and
any drift of the machine fall on both alike. The best times (the runs least
disturbed by other work on the machine), the medians, and the interactive
run's speed as a share of the batch run's are printed.

--instructions counts instead, under callgrind, the instructions of the F2
run, of the batch run, of an editor ended by Esc without a conversion and of
a batch run of an empty ASCII file, and prints what the F2 import costs
beyond the batch import, in all and per record: (F2 run - editor alone) -
(batch run - empty batch run), divided by the records. Callgrind runs the
program some 50 times slower, so the screen draws of every 40 ms are about
50 times as many as in a real run; the figure counts them as they fall."""
import glob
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


CALLGRIND = ["valgrind", "--tool=callgrind"]


def callgrind_total(out):
    with open(out) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    sys.exit("no total in " + out)


def counted(argv, cwd, out):
    """The instructions of a run of argv without a screen."""
    subprocess.run(CALLGRIND + ["--callgrind-out-file=" + out, "--"] + argv, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return callgrind_total(out)


def counted_on_screen(argv, cwd, out, steps):
    """The instructions of a run of argv in tmux; steps(pane) drives it to its end."""
    with Pane(CALLGRIND + ["--callgrind-out-file=" + out, "--"] + argv, cwd=cwd) as pane:
        steps(pane)
        pane.wait_exit(timeout=600)
    return callgrind_total(out)


def extra_report(what, records, f2, editor, batch_run, empty):
    extra = (f2 - editor) - (batch_run - empty)
    print("== %s, callgrind" % what)
    print("  F2 run {:,}, editor alone {:,}, batch {:,}, empty batch {:,}".format(
        f2, editor, batch_run, empty))
    print("  F2 beyond batch {:,} instructions, {:.1f} a record ({:,} records)".format(
        extra, extra / records, records))


def instructions(loadtab, definition, ascii, work):
    table = os.path.join(work, "out.dbf")
    out = os.path.join(work, "callgrind.out")
    empty_ascii = os.path.join(work, "empty.txt")
    open(empty_ascii, "wb").close()
    empty = counted([loadtab, "--batch", definition, empty_ascii, table], work, out)
    os.remove(table)
    batch_run = counted([loadtab, "--batch", definition, ascii, table], work, out)
    with open(table, "rb") as f:
        records = int.from_bytes(f.read(8)[4:8], "little")
    size = os.path.getsize(table)
    os.remove(table)

    def esc(pane):
        pane.wait_for(r"Field Name", timeout=120)
        pane.send("Escape")

    def f2(pane):
        pane.wait_for(r"Field Name", timeout=120)
        pane.send("F2")
        pane.wait_until(lambda: os.path.exists(table) and os.path.getsize(table) == size
                        and pane.rows()[22].strip() == "", "the import to end", timeout=1200)
        pane.send("Escape")

    editor = counted_on_screen([loadtab, definition, ascii, table], work, out, esc)
    f2_run = counted_on_screen([loadtab, definition, ascii, table], work, out, f2)
    for path in glob.glob(out + "*"):
        os.remove(path)
    extra_report("import of %s" % ascii, records, f2_run, editor, batch_run, empty)


def main():
    args = sys.argv[1:]
    count = "--instructions" in args
    loadtab, definition, ascii = (os.path.abspath(a) for a in args if a != "--instructions")
    with tempfile.TemporaryDirectory(prefix="loadtab-bench-", dir=os.path.dirname(ascii)) as work:
        if count:
            instructions(loadtab, definition, ascii, work)
            return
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
