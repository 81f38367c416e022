"""Start without a terminal and in batch mode.

Usage: test_start.py CASE: no_terminal, output_redirected or batch.
"""

import os
import subprocess
import sys
import tempfile

from tmux_harness import Pane, binary, check, skip_unless_tmux


def no_terminal():
    """Interactive mode with no terminal fails and writes nothing to stdout."""
    result = subprocess.run([binary("termcheck"), "frame"], stdin=subprocess.DEVNULL,
                            capture_output=True)
    check(result.returncode == 2, result)
    check(result.stdout == b"", result.stdout)
    check(result.stderr == b"termcheck: needs a terminal\n", result.stderr)


def output_redirected():
    """A terminal on stdin is not enough: stdout must be one too."""
    skip_unless_tmux()
    with tempfile.NamedTemporaryFile(prefix="kvx-out-") as out:
        with Pane("%s frame > %s; echo STATUS=$?; sleep 60" % (binary("termcheck"), out.name),
                  shell=True) as pane:
            screen = pane.wait_for(r"STATUS=\d+")
            check("STATUS=2" in screen and "needs a terminal" in screen, screen)
        check(open(out.name, "rb").read() == b"")


def batch():
    """Batch mode: console lines on stderr, no key, a silent beep, nothing on stdout."""
    result = subprocess.run([binary("termcheck"), "batch"], stdin=subprocess.DEVNULL,
                            capture_output=True)
    check(result.returncode == 0, result)
    check(result.stdout == b"", result.stdout)
    check(result.stderr == b"batch line\nread=0 next=27,1\n", result.stderr)


CASES = {"no_terminal": no_terminal, "output_redirected": output_redirected, "batch": batch}


def main():
    for name in sys.argv[1:] or CASES:
        CASES[name]()
        print("ok:", name)


if __name__ == "__main__":
    main()
