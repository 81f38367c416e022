"""A table with memos and its memo file agree after the writing is stopped
at any of its file writes, so that the next writer of the memo file (here
python3-dbf appending a record) writes no memo over one that a counted
record refers to: the library's writing stopped at every write, and LOADTAB
replacing such a table killed at every seventh write and the last ones.

    memo_stop_test.py TABLE_TOOL MemoFileAfterStop

table_tool make TABLE N stops the library's writing as a kill would, at
its N-th file write, and leaves the files as they stand then.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import dbf
import dbfread

TOOL = None
BLOCK = 512
# A small page buffer, so that the records reach the file in several writes.
ENV = dict(os.environ, DBPOOL="8")
FIELDS = [("NAME", "C", 100), ("NOTES", "M", 10)]
RECORDS = 240


def memo_text(i):
    """Memos of one to five blocks, and some empty ones."""
    return "" if i % 9 == 0 else ("note %d; " % i) * (1 + (i * 37) % 300)


def request():
    lines = ["field %s %s %d 0" % f for f in FIELDS]
    for i in range(1, RECORDS + 1):
        name = ("row %d" % i).ljust(100).encode("ascii").hex()
        lines.append("row 20 NAME %s NOTES %s" % (name, memo_text(i).encode("ascii").hex()))
    return ("\n".join(lines) + "\n").encode("ascii")


def make(path, stop):
    return subprocess.run([TOOL, "make", path, str(stop)], input=request(), capture_output=True,
                          env=ENV, check=False)


class MemoFileAfterStop(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tablelib-memo-stop-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def check_stopped(self, stop):
        """Checks the files a stop at write stop leaves; the records counted."""
        work = os.path.join(self.dir, "stop%d" % stop)
        os.mkdir(work)
        path = os.path.join(work, "x.dbf")
        result = make(path, stop)
        self.assertEqual(result.returncode, 3, result.stderr)
        return self.check_files(path, "stop at write %d" % stop)

    def check_files(self, path, what):
        """Checks a table and its memo file (None when either is missing)
        as the next writer finds them; the records counted."""
        if not os.path.exists(path) or not os.path.exists(path[:-1] + "t"):
            return None
        with open(path, "rb") as f:
            count = int.from_bytes(f.read(8)[4:8], "little")
        with open(path[:-1] + "t", "rb") as f:
            next_free = int.from_bytes(f.read(4), "little")
        for i, record in enumerate(dbfread.DBF(path, raw=True), 1):
            reference = record["NOTES"].strip()
            if reference:
                blocks = (len(memo_text(i)) + 2 + BLOCK - 1) // BLOCK
                self.assertGreaterEqual(
                    next_free, int(reference) + blocks,
                    "%s: record %d's memo ends before the next free block %d"
                    % (what, i, next_free))
        # The next writer takes the header's word for where free blocks begin.
        table = dbf.Table(path)
        table.open(dbf.READ_WRITE)
        table.append({"name": "appended", "notes": "appended " * 100})
        table.close()
        # Read back by the header's count: the stop may leave uncounted
        # records behind the new one, which readers that go by the mark see.
        table.open(dbf.READ_ONLY)
        notes = [record.notes for record in table]
        table.close()
        self.assertEqual(len(notes), count + 1, what)
        for i, text in enumerate(notes[:-1], 1):
            self.assertEqual(text.rstrip(), memo_text(i).rstrip(),
                             "%s: the memo of record %d" % (what, i))
        self.assertEqual(notes[-1].rstrip(), ("appended " * 100).rstrip())
        return count

    def test_every_stop_leaves_agreeing_files(self):
        whole = make(os.path.join(self.dir, "whole.dbf"), 10 ** 9)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        writes = int(re.search(rb"(\d+) writes", whole.stderr).group(1))
        counts = set()
        for stop in range(1, writes + 1):
            count = self.check_stopped(stop)
            if count is not None:
                counts.add(count)
        # Stops before the first records, between page writes and at the end.
        self.assertIn(0, counts)
        self.assertGreater(len(counts), 3, sorted(counts))

    def test_killed_imports_leave_agreeing_files(self):
        """LOADTAB replacing a table with memos, killed as it enters a file
        write (strace): whichever table and memo file the kill leaves agree."""
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (scripts/install-deps.sh)")
        loadtab = os.path.join(os.environ["KVX_BUILD_DIR"], "loadtab")
        with open(os.path.join(self.dir, "x.def"), "wb") as f:
            f.write(b"Definition\r\n2\r\n3\r\n4\r\n100, C, NAME\r\n10, M, NOTES\r\n")
        with open(os.path.join(self.dir, "x.txt"), "w") as f:
            for i in range(1, RECORDS + 1):
                f.write('row %d,"%s"\r\n' % (i, memo_text(i)))
        command = [loadtab, "--batch", "--overwrite", "x.def", "x.txt", "x.dbf"]
        # LeakSanitizer cannot work under a tracer.
        env = dict(ENV, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        trace = os.path.join(self.dir, "trace")
        whole = subprocess.run(["strace", "-o", trace, "-e", "trace=pwrite64"] + command,
                               cwd=self.dir, capture_output=True, env=env)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        with open(trace) as f:
            writes = sum(1 for line in f if line.startswith("pwrite64("))
        old = {}
        for name in ("x.dbf", "x.dbt"):
            with open(os.path.join(self.dir, name), "rb") as f:
                old[name] = f.read()
        checked = 0
        for n in sorted(set(range(1, writes + 1, 7)) | set(range(max(1, writes - 8), writes + 1))):
            for name, data in old.items():
                with open(os.path.join(self.dir, name), "wb") as f:
                    f.write(data)
            run = subprocess.run(["strace", "-o", os.devnull, "-e", "trace=pwrite64", "-e",
                                  "inject=pwrite64:signal=KILL:when=%d" % n] + command,
                                 cwd=self.dir, capture_output=True, env=env)
            self.assertNotEqual(run.returncode, 0, "kill at write %d: not stopped" % n)
            if self.check_files(os.path.join(self.dir, "x.dbf"), "kill at write %d" % n) is not None:
                checked += 1
        self.assertGreater(checked, 0, "no kill left a table")


if __name__ == "__main__":
    TOOL = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
