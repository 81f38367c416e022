"""The progress line of a batch run, in a tmux pane: LOADTAB reads its ASCII
file from a pipe that the test fills in steps, so that the run lasts and each
state of the line can be looked at while the program waits for the next step.

  terminal    one line, redrawn in place on its row; at the end the totals on
              that row and the summary below it
  redirected  stderr to a file: the summary alone
  quiet       --quiet on the terminal: the summary alone
  forced      --progress with stderr to a file: the line is written there too
  dumptab     DUMPTAB writing to a pipe read slowly: the time left, as the
              table's size is known

Usage: progress_e2e.py [CASE ...]
"""

import os
import re
import sys
import tempfile
import time

from tmux_harness import Pane, binary, check, default_timeout, skip_unless_tmux

BUILD = os.environ.get("KVX_BUILD_DIR", binary(".."))
DEFINITION = ("Definition file for: DATA.TXT.\nline 2\nline 3\nline 4\n"
              "    10 , C , NAME\n     8 , N , AMOUNT\n")
STEP = 50000  # records written between two pauses
PAUSE = 0.6   # more than the 250 ms between two drawings of the line
MOST_STEPS = 8
LINE = re.compile(r"^(\d+) records  [\d.]+ [kMG]?B  \d+ records/s$")
FINAL = re.compile(r"^(\d+) records  [\d.]+ [kMG]?B in [\d.]+ s  \d+ records/s$")


def rows_matching(pane, pattern):
    return [(i, row.rstrip()) for i, row in enumerate(pane.rows())
            if pattern.match(row.rstrip())]


class Run:
    """LOADTAB in a pane, its ASCII file on standard input from a pipe."""

    def __init__(self, work, options="", redirect=""):
        self.work = work
        # The summary shows on the pane unless stderr is redirected or
        # --quiet leaves it out.
        self.summary_shown = not redirect and "--quiet" not in options
        with open(os.path.join(work, "data.def"), "w") as f:
            f.write(DEFINITION)
        fifo = os.path.join(work, "fifo")
        os.mkfifo(fifo)
        command = ("cd %s && %s --batch --overwrite %s data.def - data.dbf < fifo %s; "
                   "echo STATUS=$?; sleep 60" % (work, os.path.join(BUILD, "loadtab"), options,
                                                 redirect))
        self.pane = Pane(command, width=80, height=12, shell=True)
        self.records = 0
        self.pipe = open(fifo, "wb")

    def send_step(self):
        lines = b"".join(b'"N%d",%d\n' % (self.records + i, i)
                         for i in range(1, STEP + 1))
        self.pipe.write(lines)
        self.pipe.flush()
        self.records += STEP
        time.sleep(PAUSE)

    def finish(self):
        self.pipe.close()
        screen = self.pane.wait_for(r"STATUS=\d+")
        check("STATUS=0" in screen, screen)
        summary = "%d records written to data.dbf." % self.records
        check((summary in screen) == self.summary_shown, screen)
        return screen

    def close(self):
        if not self.pipe.closed:
            self.pipe.close()
        self.pane.close()


def terminal(work):
    run = Run(work)
    try:
        # The first drawing comes a quarter of a second after the import
        # began, which a loaded machine may delay: a step more each time.
        drawn = []
        for _ in range(MOST_STEPS):
            run.send_step()
            drawn = rows_matching(run.pane, LINE)
            if drawn:
                break
        check(len(drawn) == 1, run.pane.capture())
        row, first = drawn[0]
        run.send_step()
        again = rows_matching(run.pane, LINE)
        check(len(again) == 1 and again[0][0] == row and again[0][1] != first,
              "the line was not redrawn in place:\n" + run.pane.capture())
        check(int(LINE.match(again[0][1]).group(1)) > int(LINE.match(first).group(1)),
              run.pane.capture())
        run.finish()
        rows = [r.rstrip() for r in run.pane.rows()]
        final = FINAL.match(rows[row])
        check(final is not None and int(final.group(1)) == run.records,
              "no final line on the line's row:\n" + run.pane.capture())
        check(rows[row + 1] == "%d records written to data.dbf." % run.records, rows)
        check(not rows_matching(run.pane, LINE), run.pane.capture())
    finally:
        run.close()


def summary_alone(work, options, redirect, steps=2):
    run = Run(work, options, redirect)
    try:
        for _ in range(steps):
            run.send_step()
        check(not rows_matching(run.pane, LINE), run.pane.capture())
        screen = run.finish()
        check(not rows_matching(run.pane, FINAL), screen)
    finally:
        run.close()
    return run.records


def redirected(work):
    records = summary_alone(work, "", "2> err.txt")
    with open(os.path.join(work, "err.txt"), "rb") as f:
        err = f.read()
    check(err == b"%d records written to data.dbf.\n" % records, err)


def quiet(work):
    summary_alone(work, "--quiet", "")


def forced(work):
    records = summary_alone(work, "--progress", "2> err.txt", steps=4)
    with open(os.path.join(work, "err.txt"), "rb") as f:
        err = f.read().decode()
    lines = err.split("\n")
    drawn = [part for part in lines[0].split("\r") if part]
    check(len(drawn) >= 2 and all(LINE.match(d.rstrip()) for d in drawn[:-1]), err)
    final = FINAL.match(drawn[-1].rstrip())
    check(final is not None and int(final.group(1)) == records, err)
    check(lines[1:] == ["%d records written to data.dbf." % records, ""], err)


def dumptab(work):
    # A table of 200,000 records of 100 bytes, written by LOADTAB.
    with open(os.path.join(work, "wide.def"), "w") as f:
        f.write("Definition file for: WIDE.TXT.\nline 2\nline 3\nline 4\n   99 , C , TEXT\n")
    with open(os.path.join(work, "wide.txt"), "w") as f:
        f.write(("x" * 99 + "\n") * 200000)
    check(os.system("cd %s && %s --batch wide.def wide.txt wide.dbf 2>/dev/null"
                    % (work, os.path.join(BUILD, "loadtab"))) == 0)
    # The reader takes a few blocks and waits, twice, so that DUMPTAB waits
    # on the full pipe: the second time with its line drawn.
    take = "dd bs=65536 count=%d of=/dev/null 2>/dev/null; sleep %s"
    command = ("cd %s && %s --batch wide.dbf - | { %s; %s; cat > /dev/null; }; "
               "echo STATUS=$?; sleep 60" % (work, os.path.join(BUILD, "dumptab"),
                                             take % (16, 2 * PAUSE), take % (64, 2 * PAUSE)))
    with Pane(command, width=80, height=12, shell=True) as pane:
        line = re.compile(r"^\d+ records  [\d.]+ [kMG]?B of 20\.0 MB  \d+ records/s  "
                          r"\d+:\d\d left$")
        pane.wait_until(lambda: rows_matching(pane, line), "the line with the time left")
        screen = pane.wait_for(r"STATUS=\d+", timeout=default_timeout())
        check("STATUS=0" in screen, screen)
        final = re.compile(r"^200000 records  20\.0 MB in [\d.]+ s  \d+ records/s$")
        check(rows_matching(pane, final), screen)


CASES = {"terminal": terminal, "redirected": redirected, "quiet": quiet, "forced": forced,
         "dumptab": dumptab}


def main():
    skip_unless_tmux()
    for name in sys.argv[1:] or CASES:
        with tempfile.TemporaryDirectory(prefix="kvx-progress-") as work:
            CASES[name](work)
        print("ok:", name)


if __name__ == "__main__":
    main()
