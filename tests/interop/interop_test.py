"""Tables of the library read by independent readers, and tables of
independent writers read by the library.

    interop_test.py TABLE_TOOL TestClass

TABLE_TOOL is the table_tool helper (dump and make over the library).
"""

import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dbf
import dbfread

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = None


def run(*command, stdin=None):
    result = subprocess.run(command, input=stdin, capture_output=True, check=False)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (command[0], result.returncode,
                                                   result.stderr.decode("latin-1")))
    return result.stdout


def dump(path):
    return json.loads(run(TOOL, "dump", path).decode("ascii"))


def latin1(text):
    return text.encode("latin-1")


# Fields and rows of the table the library writes: (flag, values in field order).
FIELDS = [("NAME", "C", 12, 0), ("AMOUNT", "N", 9, 2), ("PAID", "L", 1, 0), ("DUE", "D", 8, 0)]
ROWS = [
    (" ", ["SMITH", "    12.50", "T", "19920315"]),
    ("*", ["JONES, J", "    -3.25", "F", "20240229"]),
    (" ", ['O"NEIL', "     0.00", "?", "        "]),
    (" ", ["Z\u00fcrich \u00e9t\u00e9", "123456.78", "Y", "19000101"]),
] + [(" ", ["ROW%d" % i, "%9.2f" % (i / 4), "TF"[i % 2], "2001%02d%02d" % (1 + i % 12, 1 + i % 28)])
     for i in range(5000)]


def padded(value, width):
    return value.ljust(width)[:width]


def make_table(path, fields, rows):
    lines = ["field %s %s %d %d" % f for f in fields]
    for flag, values in rows:
        words = [latin1(flag).hex()]
        for (name, _, width, _), value in zip(fields, values):
            words += [name, latin1(padded(value, width)).hex()]
        lines.append("row " + " ".join(words))
    run(TOOL, "make", path, stdin=("\n".join(lines) + "\n").encode("ascii"))


class LibraryTablesRead(unittest.TestCase):
    """What the library writes, read by dbfread, dbview, GDAL and pgdbf."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tablelib-interop-")
        cls.path = os.path.join(cls.dir, "people.dbf")
        make_table(cls.path, FIELDS, ROWS)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def expected_raw(self, deleted):
        return [[latin1(padded(v, f[2])) for f, v in zip(FIELDS, values)]
                for flag, values in ROWS if (flag == "*") == deleted]

    def test_dbfread_raw_values(self):
        table = dbfread.DBF(self.path, raw=True, encoding="latin-1")
        self.assertEqual(table.field_names, [f[0] for f in FIELDS])
        self.assertEqual([(f.type, f.length, f.decimal_count) for f in table.fields],
                         [(f[1], f[2], f[3]) for f in FIELDS])
        self.assertEqual([list(r.values()) for r in table], self.expected_raw(False))
        self.assertEqual([list(r.values()) for r in table.deleted], self.expected_raw(True))
        header = table.header
        self.assertEqual(header.dbversion, 3)
        self.assertEqual(header.numrecords, len(ROWS))
        self.assertEqual(header.headerlen, 32 + 32 * len(FIELDS) + 1)
        self.assertEqual(header.recordlen, 1 + sum(f[2] for f in FIELDS))
        today = datetime.date.today()
        self.assertIn((header.year + 1900, header.month, header.day),
                      [(d.year, d.month, d.day) for d in (today, today - datetime.timedelta(1))])
        with open(self.path, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), header.headerlen + header.recordlen * len(ROWS) + 1)
        self.assertEqual(data[-1], 0x1A)

    def test_dbfread_typed_values(self):
        records = list(dbfread.DBF(self.path, encoding="latin-1"))
        self.assertEqual(records[0]["NAME"], "SMITH")
        self.assertEqual(records[0]["AMOUNT"], 12.5)
        self.assertIs(records[0]["PAID"], True)
        self.assertEqual(records[0]["DUE"], datetime.date(1992, 3, 15))
        self.assertIsNone(records[1]["DUE"])
        self.assertEqual(records[2]["NAME"], "Z\u00fcrich \u00e9t\u00e9")

    def test_dbview_lists_the_active_records(self):
        lines = run("dbview", "-b", "-t", "-d|", self.path).split(b"\n")
        active = [values for flag, values in ROWS if flag != "*"]
        self.assertEqual(lines[0], b"SMITH|12.50|T|19920315|")
        self.assertEqual(lines[1], b'O"NEIL|0.00|?||')
        self.assertEqual(lines[2], latin1("Z\u00fcrich \u00e9t\u00e9|123456.78|Y|19000101|"))
        self.assertEqual(len([l for l in lines if l]), len(active))
        self.assertEqual(lines[len(active) - 1],
                         latin1("|".join(v.strip() for v in active[-1]) + "|"))

    def test_gdal_reads_every_active_record(self):
        text = run("ogr2ogr", "-f", "CSV", "/vsistdout/", self.path).decode("latin-1")
        lines = text.splitlines()
        self.assertEqual(lines[0], "NAME,AMOUNT,PAID,DUE")
        self.assertEqual(lines[1], "SMITH,12.50,T,1992/03/15")
        self.assertEqual(len(lines), 1 + len([r for r in ROWS if r[0] != "*"]))

    def test_pgdbf_copies_every_active_record(self):
        text = run("pgdbf", self.path).decode("latin-1")
        self.assertIn("SMITH\t12.50\tt\t1992-03-15", text)
        rows = text.split("\\COPY", 1)[1].split("\n\\.", 1)[0].strip().split("\n")[1:]
        self.assertEqual(len(rows), len([r for r in ROWS if r[0] != "*"]))


class OtherWritersTablesRead(unittest.TestCase):
    """Tables of python-dbf (dBASE III) read through the library."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tablelib-interop-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_python_dbf_table(self):
        path = os.path.join(self.dir, "written.dbf")
        table = dbf.Table(path, "NAME C(10); AMT N(8,2); PAID L; DUE D; NOTES M",
                          dbf_type="db3", codepage="cp1252")
        table.open(dbf.READ_WRITE)
        table.append(("SMITH", 12.5, True, dbf.Date(1992, 3, 15), "a memo"))
        table.append(("JONES, J", -3.25, False, None, ""))
        table.append(('O"NEIL', 0, None, dbf.Date(2024, 2, 29), "x"))
        dbf.delete(table[1])
        table.close()

        got = dump(path)
        self.assertEqual(got["kind"], 3)
        self.assertEqual(got["memo"], -1)
        self.assertEqual(got["count"], 3)
        self.assertEqual(got["length"], 38)
        self.assertEqual(got["fields"], [["NAME", "C", 10, 0], ["AMT", "N", 8, 2],
                                         ["PAID", "L", 1, 0], ["DUE", "D", 8, 0],
                                         ["NOTES", "M", 10, 0]])
        records = got["records"]
        self.assertEqual([r[:5] for r in records], [
            [" ", "SMITH     ", "   12.50", "T", "19920315"],
            ["*", "JONES, J  ", "   -3.25", "F", "        "],
            [" ", 'O"NEIL    ', "    0.00", "?", "20240229"],
        ])
        # The memo columns hold block numbers into the memo file, as stored.
        raw = list(dbfread.DBF(path, raw=True, ignore_missing_memofile=True, load=True).records)
        self.assertEqual(records[0][5], raw[0]["NOTES"].decode("ascii"))
        self.assertEqual(got["read_error"], 0)

    def test_many_records_of_python_dbf(self):
        path = os.path.join(self.dir, "many.dbf")
        table = dbf.Table(path, "CODE C(6); N N(5,0)", dbf_type="db3")
        table.open(dbf.READ_WRITE)
        for i in range(3000):
            table.append(("C%05d" % i, i))
        table.close()
        got = dump(path)
        self.assertEqual(got["count"], 3000)
        self.assertEqual(got["records"][2999], [" ", "C02999", " 2999"])
        self.assertEqual(got["records"][1234], [" ", "C01234", " 1234"])


class GdalFixtureRead(unittest.TestCase):
    """fixtures/cities.dbf, written by GDAL (see fixtures/make_gdal_fixture.sh)."""

    def test_fields_and_values(self):
        got = dump(os.path.join(HERE, "fixtures", "cities.dbf"))
        self.assertEqual(got["kind"], 3)
        self.assertEqual(got["count"], 4)
        self.assertEqual(got["fields"], [["name", "C", 24, 0], ["population", "N", 9, 0],
                                         ["area", "N", 10, 2], ["founded", "D", 8, 0],
                                         ["capital", "C", 3, 0]])
        self.assertEqual(got["records"], [
            [" ", "Paris".ljust(24), "  2148000", "    105.40", "19920315", "yes"],
            [" ", "Rome, Italy".ljust(24), "  2873000", "   1285.30", "20240229", "yes"],
            [" ", "Z\u00fcrich".ljust(24), "   421878", "     87.88", "19000101", "no "],
            [" ", "Bergen".ljust(24), "*********", "    445.00", "00000000", "   "],
        ])
        self.assertEqual(got["read_error"], 0)


if __name__ == "__main__":
    TOOL = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
