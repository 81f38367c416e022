"""SIGTERM, SIGINT and SIGHUP while a program waits for a key, and a crash:
the terminal is restored (modes, cursor, main screen), the shell's prompt comes
back, the status is the signal's, and the interrupt handler ran first.

Usage: test_signals.py CASE: TERM, INT, HUP or crash.
"""

import os
import re
import signal
import sys
import tempfile
import time

from tmux_harness import Pane, binary, default_timeout, skip_unless_tmux

SHELL = "PS1='PROMPT$ ' exec sh -i"


def run(mode, send_signal):
    directory = tempfile.mkdtemp(prefix="kvx-signal-")
    marker = os.path.join(directory, "marker")
    before = os.path.join(directory, "before")
    after = os.path.join(directory, "after")
    try:
        with Pane(SHELL, shell=True) as pane:
            pane.wait_for(r"PROMPT\$")
            pane.send_text("clear; stty -g > %s; %s %s %s" % (before, binary("termcheck"), mode, marker))
            pane.send("Enter")
            pane.wait_for("WAITING" if send_signal else "CRASHING")
            if send_signal:
                os.kill(read_pid(marker), send_signal)
            else:
                pane.send("Enter")
            # The prompt is back on the shell's screen; the program's screen is gone.
            pane.wait_until(lambda: last_line(pane) == "PROMPT$", "the prompt")
            assert pane.display("#{alternate_on}") == "0", "the alternate screen is still on"
            assert pane.display("#{cursor_flag}") == "1", "the cursor is hidden"
            pane.send_text("echo STATUS=$?; stty -g > %s; cmp -s %s %s && echo MODES-RESTORED"
                           % (after, before, after))
            pane.send("Enter")
            screen = pane.wait_for(r"STATUS=\d+\s+MODES-RESTORED\s+PROMPT\$")
            assert "WAITING" not in screen and "CRASHING" not in screen, screen
            status = int(re.search(r"STATUS=(\d+)", screen).group(1))
        return status, (open(marker).read() if os.path.exists(marker) else "")
    finally:
        for name in (marker, before, after):
            if os.path.exists(name):
                os.unlink(name)
        os.rmdir(directory)


def last_line(pane):
    lines = [row for row in pane.rows() if row.strip()]
    return lines[-1].strip() if lines else ""


def read_pid(marker):
    deadline = time.monotonic() + default_timeout()
    while time.monotonic() < deadline:
        if os.path.exists(marker):
            match = re.match(r"pid (\d+)", open(marker).read())
            if match:
                return int(match.group(1))
        time.sleep(0.02)
    raise AssertionError("termcheck did not write its pid")


def main():
    skip_unless_tmux()
    case = sys.argv[1] if len(sys.argv) > 1 else "TERM"
    if case == "crash":
        status, _ = run("crash", None)
        # 139 from the default action; a sanitizer build reports and exits non-zero.
        assert status != 0, "the crash ended with status 0"
    else:
        sig = getattr(signal, "SIG" + case)
        status, marker = run("wait", sig)
        assert status == 128 + sig, "status %d after SIG%s" % (status, case)
        assert marker.endswith("closed\n"), "the interrupt handler did not run: %r" % marker
    print("ok:", case)


if __name__ == "__main__":
    main()
