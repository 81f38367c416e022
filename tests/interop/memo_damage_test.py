"""DUMPTAB on tables of python3-dbf whose memo references were damaged
afterwards (a block outside the memo file, a block in its header): every
other value is exported as python3-dbfread reads it, the damaged cells hold
the references as stored, one warning counts them with the first record
and field, and the run ends with status 0.

    memo_damage_test.py BUILD_DIR [TestClass]
"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dbf
import dbfread

BUILD = None
NOTES = ["first note", "second, longer note " * 40, "", "fourth note"]


def make(path, kind):
    """A table of python3-dbf: NAME C 8, NOTES M, four records."""
    table = dbf.Table(path, "NAME C(8); NOTES M", dbf_type=kind)
    table.open(dbf.READ_WRITE)
    for i, note in enumerate(NOTES):
        table.append({"name": "row %d" % (i + 1), "notes": note})
    table.close()


def damage(path, record, reference):
    """Writes reference (bytes as wide as the field) into record's NOTES."""
    with open(path, "r+b") as f:
        head = f.read(12)
        header = int.from_bytes(head[8:10], "little")
        length = int.from_bytes(head[10:12], "little")
        f.seek(header + (record - 1) * length + 1 + 8)
        f.write(reference)


class DamagedMemoExport(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="memo-damage-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def check(self, kind, damaged, reason):
        """damaged: (record, reference as stored, the cell's text)."""
        path = os.path.join(self.dir, "t.dbf")
        make(path, kind)
        for record, reference, _ in damaged:
            damage(path, record, reference)
        out = os.path.join(self.dir, "t.txt")
        run = subprocess.run([os.path.join(BUILD, "dumptab"), "--batch", "--overwrite", path, out],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out, newline="", encoding="latin-1") as f:
            lines = list(csv.reader(f))
        expected = [[r["NAME"], r["NOTES"]] for r in dbfread.DBF(path, ignore_missing_memofile=False,
                                                                     raw=False, load=True,
                                                                     parserclass=Tolerant)]
        for record, _, shown in damaged:
            expected[record - 1][1] = shown
        self.assertEqual([[n.rstrip(), t] for n, t in lines],
                         # The export drops blanks at a value's end.
                         [[n.rstrip(), (t or "").rstrip(" \0")] for n, t in expected])
        first = damaged[0][0]
        self.assertIn("%d memos not found: the cells hold the references" % len(damaged)
                      if len(damaged) > 1 else "1 memo not found: the cell holds the reference",
                      run.stderr)
        self.assertIn("first: record %d, field NOTES" % first, run.stderr)
        self.assertIn(reason, run.stderr)

    def test_dbase3_block_outside_the_file(self):
        self.check("db3", [(2, b"     99999", "     99999"), (4, b"     88888", "     88888")],
                   "memo block 99999 lies outside the file")

    def test_visual_foxpro_block_in_the_header(self):
        self.check("vfp", [(1, (1).to_bytes(4, "little"), "1")],
                   "memo block 1 lies in the file's header")


class Tolerant(dbfread.FieldParser):
    """dbfread's reading, with a damaged memo's value left to the test."""

    def parseM(self, field, data):
        try:
            return super().parseM(field, data)
        except Exception:
            return None


if __name__ == "__main__":
    BUILD = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
