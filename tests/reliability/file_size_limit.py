"""A write past the file-size limit (ulimit -f) fails and is reported: the
batch run ends with status 1 and a message naming the cause, not killed by
SIGXFSZ without a word.

Usage: file_size_limit.py loadtab|dumptab"""

import os
import resource
import struct
import subprocess
import sys
import tempfile

from programs import MB, check, definition, program, write

LIMIT = 256 * 1024  # bytes a file may grow to


def limited():
    resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, resource.RLIM_INFINITY))


def run(args, cwd):
    child = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, preexec_fn=limited)
    return child.returncode, child.stderr.decode("latin-1")


def table_bytes(count):
    """A dBASE III table of one C field of 8 bytes and count records."""
    data = struct.pack("<BBBBIHH20x", 3, 124, 6, 30, count, 32 + 32 + 1, 9)
    data += struct.pack("<11sc4xBB14x", b"NAME", b"C", 8, 0) + b"\r"
    return data + b"".join(b" N%07d" % i for i in range(count)) + b"\x1a"


def main():
    name = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="kvx-fsize-") as work:
        if name == "loadtab":
            write(os.path.join(work, "x.def"), definition(b"100, C, TEXT"))
            write(os.path.join(work, "x.txt"), [(b"x" * 98 + b"\r\n", MB // 100)])
            status, said = run([program("loadtab"), "--batch", "x.def", "x.txt", "x.dbf"], work)
        else:
            # 30,000 records of 9 bytes export as lines of 12.
            write(os.path.join(work, "t.dbf"), table_bytes(30_000))
            status, said = run([program("dumptab"), "--batch", "t.dbf", "out.txt"], work)
        check(status == 1, "status %d, stderr %r" % (status, said))
        check("File too large" in said, "the cause is not named: %r" % said)
    print("ok:", name)


if __name__ == "__main__":
    main()
