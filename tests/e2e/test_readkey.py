"""ReadKey in a conversion loop: no system call per call, and the screen is
pushed during the loop, but at most once per few tens of milliseconds.

Usage: test_readkey.py CASE: syscalls or throttle.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from tmux_harness import Pane, binary, check, skip_unless_tmux

CALLS = 1000000


def spin(arguments, strace_to=None):
    """Runs termcheck spin in a pane; returns its counters as a dict."""
    command = "%s spin %s" % (binary("termcheck"), arguments)
    if strace_to:
        command = "strace -f -c -o %s %s" % (strace_to, command)
    # The leak checker of a sanitizer build cannot run under strace.
    env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
    with Pane(command + "; echo STATUS=$?; sleep 60", shell=True, env=env if strace_to else None) as pane:
        screen = pane.wait_for(r"STATUS=\d+")
    match = re.search(r"calls=(\d+) keys=(\d+) reads=(-?\d+) writes=(-?\d+) ms=(\d+)", screen)
    check(match and "STATUS=0" in screen, screen)
    return dict(zip(["calls", "keys", "reads", "writes", "ms"], map(int, match.groups())))


def strace_total(path):
    text = open(path).read()
    match = re.search(r"^\s*100\.00\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total", text, re.M)
    check(match, text)
    return int(match.group(1))


def strace_works():
    if shutil.which("strace") is None:
        return False
    return subprocess.run(["strace", "-o", os.devnull, "true"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def syscalls():
    counts = spin(str(CALLS))
    check(counts["keys"] == 0, counts)
    # The terminal is read by time, not by call: a handful of reads at most.
    check(0 <= counts["reads"] < 100, counts)
    if not strace_works():
        print("strace is missing or not permitted: only read calls were counted")
        return
    directory = tempfile.mkdtemp(prefix="kvx-strace-")
    try:
        idle, busy = (os.path.join(directory, name) for name in ("idle", "busy"))
        spin("0", strace_to=idle)
        spin(str(CALLS), strace_to=busy)
        extra = strace_total(busy) - strace_total(idle)
        print("system calls for %d ReadKey calls: %d" % (CALLS, extra))
        check(extra < CALLS // 1000, "%d system calls for %d calls" % (extra, CALLS))
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def throttle():
    # 100000 calls with 2 us of work each: at least 200 ms of conversion.
    counts = spin("100000 2")
    pushes_allowed = counts["ms"] // 30 + 2
    # One push takes a few writes; none comes per call.
    check(counts["writes"] >= 2, "the screen was not shown during the loop: %s" % counts)
    check(counts["writes"] <= 4 * pushes_allowed, counts)
    check(counts["writes"] < counts["calls"] // 100, counts)


CASES = {"syscalls": syscalls, "throttle": throttle}


def main():
    skip_unless_tmux()
    for name in sys.argv[1:] or CASES:
        CASES[name]()
        print("ok:", name)


if __name__ == "__main__":
    main()
