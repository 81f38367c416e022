"""How a program leaves the terminal when it does not end by itself: SIGTERM,
SIGINT or SIGHUP while it waits for a key, a crash, main returning without
Stop, and the terminal going away under a program that ignores SIGHUP.
The terminal is restored (modes, cursor, main screen), the shell's prompt
comes back, the status is the signal's, and the interrupt handler ran first.

Usage: test_signals.py CASE: TERM, INT, HUP, crash, leave or hangup.
"""

import os
import re
import signal
import sys
import tempfile
import time

from tmux_harness import Pane, binary, check, default_timeout, skip_unless_tmux

SHELL = "PS1='PROMPT$ ' exec sh -i"


def run(mode, shown, end):
    """Runs termcheck mode in an interactive shell, waits for text shown, calls
    end(pane, marker); returns the status and the marker file's text."""
    directory = tempfile.mkdtemp(prefix="kvx-signal-")
    marker = os.path.join(directory, "marker")
    before = os.path.join(directory, "before")
    after = os.path.join(directory, "after")
    try:
        with Pane(SHELL, shell=True) as pane:
            pane.wait_for(r"PROMPT\$")
            pane.send_text("clear; stty -g > %s; %s %s %s" % (before, binary("termcheck"), mode, marker))
            pane.send("Enter")
            pane.wait_for(shown)
            end(pane, marker)
            # The prompt is back on the shell's screen; the program's screen is gone.
            pane.wait_until(lambda: last_line(pane) == "PROMPT$", "the prompt")
            check(pane.display("#{alternate_on}") == "0", "the alternate screen is still on")
            check(pane.display("#{cursor_flag}") == "1", "the cursor is hidden")
            pane.send_text("echo STATUS=$?; stty -g > %s; cmp -s %s %s && echo MODES-RESTORED"
                           % (after, before, after))
            pane.send("Enter")
            screen = pane.wait_for(r"STATUS=\d+\s+MODES-RESTORED\s+PROMPT\$")
            check("WAITING" not in screen and "CRASHING" not in screen, screen)
            status = int(re.search(r"STATUS=(\d+)", screen).group(1))
        return status, screen, (open(marker).read() if os.path.exists(marker) else "")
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


def signalled(sig):
    def end(pane, marker):
        os.kill(read_pid(marker), sig)
    return end


def press_a_key(pane, marker):
    pane.send("Enter")


def nothing(pane, marker):
    pass


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def hangup():
    """The terminal closes under a program that ignores SIGHUP and keeps
    asking for keys: it gets Esc, then ends instead of spinning."""
    directory = tempfile.mkdtemp(prefix="kvx-hangup-")
    marker = os.path.join(directory, "marker")
    try:
        pane = Pane("trap '' HUP; exec %s wait %s" % (binary("termcheck"), marker), shell=True)
        try:
            pane.wait_for("WAITING")
            pid = read_pid(marker)
        finally:
            pane.close()
        deadline = time.monotonic() + default_timeout()
        while running(pid):
            check(time.monotonic() < deadline, "termcheck still runs without its terminal")
            time.sleep(0.02)
        check(open(marker).read().endswith("closed\n"), "the interrupt handler did not run")
    finally:
        if os.path.exists(marker):
            os.unlink(marker)
        os.rmdir(directory)


def main():
    skip_unless_tmux()
    case = sys.argv[1] if len(sys.argv) > 1 else "TERM"
    if case == "crash":
        status, _, _ = run("crash", "CRASHING", press_a_key)
        # 139 from the default action; a sanitizer build reports and exits non-zero.
        check(status != 0, "the crash ended with status 0")
    elif case == "leave":
        status, screen, _ = run("leave", r"STATUS|PROMPT\$\s*$", nothing)
        check(status == 0, status)
        check("Left without Stop" in screen, screen)
    elif case == "hangup":
        hangup()
    else:
        sig = getattr(signal, "SIG" + case)
        status, _, marker = run("wait", "WAITING", signalled(sig))
        check(status == 128 + sig, "status %d after SIG%s" % (status, case))
        check(marker.endswith("closed\n"), "the interrupt handler did not run: %r" % marker)
    print("ok:", case)


if __name__ == "__main__":
    main()
