"""A table with memos and its memo file agree after the writing is stopped
at any of its file writes, so that the next writer of the memo file (here
python3-dbf appending a record) writes no memo over one that a counted
record refers to.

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
        if not os.path.exists(path) or not os.path.exists(os.path.join(work, "x.dbt")):
            return None
        with open(path, "rb") as f:
            count = int.from_bytes(f.read(8)[4:8], "little")
        with open(os.path.join(work, "x.dbt"), "rb") as f:
            next_free = int.from_bytes(f.read(4), "little")
        for i, record in enumerate(dbfread.DBF(path, raw=True), 1):
            reference = record["NOTES"].strip()
            if reference:
                blocks = (len(memo_text(i)) + 2 + BLOCK - 1) // BLOCK
                self.assertGreaterEqual(
                    next_free, int(reference) + blocks,
                    "stop at write %d: record %d's memo ends before the next free block %d"
                    % (stop, i, next_free))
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
        self.assertEqual(len(notes), count + 1, "stop at write %d" % stop)
        for i, text in enumerate(notes[:-1], 1):
            self.assertEqual(text.rstrip(), memo_text(i).rstrip(),
                             "stop at write %d: the memo of record %d" % (stop, i))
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


if __name__ == "__main__":
    TOOL = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
