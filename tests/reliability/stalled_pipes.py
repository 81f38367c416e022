"""A pipe that stalls does not keep a conversion from ending: SIGTERM (or
SIGINT) ends a LOADTAB --overwrite import whose ASCII pipe has stopped
delivering, leaving the old table as it was, no temporary beside it and a
line on stderr that says so; SIGTERM ends a DUMPTAB export whose reader has
stopped reading. (A hang would fail the test when the wait for the program
gives up; nothing is measured.)

Usage: stalled_pipes.py loadtab|loadtab_sigint|dumptab|dumptab_stdout"""

import fcntl
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

from programs import check, definition, program, write

GIVE_UP = 30  # seconds: a program still running then hangs


def wait_for(predicate, what):
    deadline = time.monotonic() + GIVE_UP
    while not predicate():
        check(time.monotonic() < deadline, "gave up waiting for " + what)
        time.sleep(0.02)


def stop(child, sig=signal.SIGTERM):
    child.send_signal(sig)
    try:
        return child.wait(GIVE_UP)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        check(False, "the program went on after SIGTERM")


def loadtab(work, sig=signal.SIGTERM):
    write(os.path.join(work, "x.def"), definition(b"5, C, A"))
    pipe_path = os.path.join(work, "x.txt")
    os.mkfifo(pipe_path)
    release = threading.Event()

    def stall():
        with open(pipe_path, "wb", buffering=0) as pipe:
            pipe.write(b"one\r\ntwo\r\n")
            release.wait(GIVE_UP)

    writer = threading.Thread(target=stall, daemon=True)
    writer.start()
    old = bytes(range(256))
    write(os.path.join(work, "x.dbf"), old)
    child = subprocess.Popen([program("loadtab"), "--batch", "--overwrite", "x.def", "x.txt",
                              "x.dbf"], cwd=work, stdin=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    # The new table is built under its temporary name beside the old one.
    wait_for(lambda: any(n.startswith(".x.dbf.loadtab-") for n in os.listdir(work)),
             "the new table's temporary")
    time.sleep(0.2)
    status = stop(child, sig)
    release.set()
    check(status == -sig, "status %d" % status)
    said = child.stderr.read()
    check(b"Interrupted: x.dbf was left as it was." in said, "stderr %r" % said)
    with open(os.path.join(work, "x.dbf"), "rb") as f:
        check(f.read() == old, "the old table changed")
    left = [n for n in os.listdir(work) if n.startswith(".")]
    check(not left, "temporaries left: %r" % left)


def dumptab_table(work):
    count = 200_000
    data = struct.pack("<BBBBIHH20x", 3, 124, 6, 30, count, 65, 9)
    data += struct.pack("<11sc4xBB14x", b"NAME", b"C", 8, 0) + b"\r"
    data += b"".join(b" N%07d" % i for i in range(count)) + b"\x1a"
    write(os.path.join(work, "t.dbf"), data)


def dumptab(work):
    dumptab_table(work)
    pipe_path = os.path.join(work, "out.txt")
    os.mkfifo(pipe_path)
    got = threading.Event()
    release = threading.Event()

    def stall():
        with open(pipe_path, "rb", buffering=0) as pipe:
            pipe.read(100)
            got.set()
            release.wait(GIVE_UP)

    reader = threading.Thread(target=stall, daemon=True)
    reader.start()
    child = subprocess.Popen([program("dumptab"), "--batch", "--overwrite", "t.dbf", "out.txt"],
                             cwd=work, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(got.is_set, "the first bytes of the export")
    time.sleep(0.2)
    status = stop(child)
    release.set()
    check(status == -signal.SIGTERM, "status %d" % status)


def dumptab_stdout(work):
    """The export to standard output ("-"), a pipe whose reader stalls: SIGTERM
    ends it, and the pipe it was given is still blocking for whoever shares it."""
    dumptab_table(work)
    read_end, write_end = os.pipe()
    child = subprocess.Popen([program("dumptab"), "--batch", "t.dbf", "-"], cwd=work,
                             stdin=subprocess.DEVNULL, stdout=write_end,
                             stderr=subprocess.DEVNULL)
    check(len(os.read(read_end, 100)) > 0, "the first bytes of the export")
    time.sleep(0.2)
    status = stop(child)
    check(status == -signal.SIGTERM, "status %d" % status)
    check(fcntl.fcntl(write_end, fcntl.F_GETFL) & os.O_NONBLOCK == 0,
          "the shared pipe was left non-blocking")
    os.close(read_end)
    os.close(write_end)


def main():
    with tempfile.TemporaryDirectory(prefix="kvx-stall-") as work:
        {"loadtab": loadtab, "loadtab_sigint": lambda w: loadtab(w, signal.SIGINT),
         "dumptab": dumptab, "dumptab_stdout": dumptab_stdout}[sys.argv[1]](work)
    print("ok:", sys.argv[1])


if __name__ == "__main__":
    main()
