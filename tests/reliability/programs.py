"""Helpers of the reliability scripts: the programs of the build tree, runs
with their peak memory, and tables read back byte by byte.

KVX_BUILD_DIR names the build tree; KVX_SANITIZED=1 says the programs run
under the address sanitizer, whose shadow memory raises every peak."""

import os
import subprocess
import sys
import tempfile

SKIP = 77
MB = 1 << 20


def program(name):
    build = os.environ.get("KVX_BUILD_DIR")
    if not build:
        build = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build")
    return os.path.join(build, name)


def sanitized():
    return os.environ.get("KVX_SANITIZED") == "1"


class Result:
    def __init__(self, status, stderr, peak_bytes):
        self.status = status
        self.stderr = stderr
        self.peak = peak_bytes


def run(args, cwd, stdin=subprocess.DEVNULL, **popen):
    """Runs a program to its end; its exit status, stderr and peak resident
    size. popen: more arguments of subprocess.Popen (env, preexec_fn)."""
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen(args, cwd=cwd, stdin=stdin, stdout=subprocess.DEVNULL,
                                 stderr=err, **popen)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return Result(child.returncode, err.read().decode("latin-1"), usage.ru_maxrss * 1024)


def write(path, data):
    """data: bytes, or a list of (bytes, repeat) pieces written a block at a
    time, so that this process never holds a large input (a child's peak
    counts what it shared with its parent before it started the program)."""
    with open(path, "wb") as f:
        if isinstance(data, bytes):
            f.write(data)
            return
        for piece, repeat in data:
            block = max(1, MB // len(piece))
            while repeat > 0:
                n = min(block, repeat)
                f.write(piece * n)
                repeat -= n


def definition(*field_lines):
    return b"Definition\r\nline 2\r\nline 3\r\nline 4\r\n" + b"".join(
        line + b"\r\n" for line in field_lines)


class Table:
    """A dBASE III file as its header describes it."""

    def __init__(self, path):
        with open(path, "rb") as f:
            head = f.read(32)
            self.count = int.from_bytes(head[4:8], "little")
            self.header_length = int.from_bytes(head[8:10], "little")
            self.record_length = int.from_bytes(head[10:12], "little")
            descriptors = f.read(self.header_length - 32)
        self.fields = []
        for at in range(0, len(descriptors) - 1, 32):
            d = descriptors[at:at + 32]
            if d[0] == 0x0D:
                break
            self.fields.append((d[:11].split(b"\0")[0].decode("latin-1"), chr(d[11]), d[16]))
        self.size = os.path.getsize(path)
        self.path = path

    def complete_records(self):
        """Records that stand in the file in full."""
        return max(0, (self.size - self.header_length) // self.record_length)

    def record(self, number):
        with open(self.path, "rb") as f:
            f.seek(self.header_length + (number - 1) * self.record_length)
            return f.read(self.record_length)


def fail(message):
    print("FAILED:", message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)
