"""Tables that loadtab's options build, read back by independent readers:
python3-dbfread, python3-dbf, dbview and GDAL.

    options_interop_test.py LOADTAB [unittest arguments]"""
import csv
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dbf
import dbfread

LOADTAB = None

# A definition file's four lines of instructions.
INSTRUCTIONS = "1\r\n2\r\n3\r\n4\r\n"


def run(*args, stdin=None):
    result = subprocess.run(args, input=stdin, capture_output=True)
    if result.returncode != 0:
        raise AssertionError("%s failed: %s" % (args[0], result.stderr.decode("utf-8", "replace")))
    return result


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="loadtab-options-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return self.path(name)

    def load(self, *words):
        return run(LOADTAB, "--batch", *words).stderr.decode("utf-8")

    def ogr_csv(self, table):
        """GDAL's reading of the table, as CSV text."""
        return run("ogr2ogr", "-f", "CSV", "/vsistdout/", table).stdout.decode("utf-8")

    def ogr_count(self, table):
        """The records GDAL finds (its CSV would hold Visual FoxPro's binary
        memo numbers, which may be line ends)."""
        said = run("ogrinfo", "-so", "-al", table).stdout.decode("utf-8", "replace")
        return int(said.split("Feature Count: ")[1].split()[0])


class Encodings(Work):
    """--encoding: byte 29 and the .cpg tell the readers the code page."""

    # The first city is 12 characters: 12 bytes in cp1252, 17 in UTF-8, where
    # the field of 16 cuts it before its last character.
    ROWS = [["Z\u00fcrich \u00e9t\u00e9 \u20ac", "a"], ["\u0141\u00f3d\u017a", "b"]]

    def build(self, name):
        definition = self.write("e.def", INSTRUCTIONS + "16,C,CITY\r\n2,C,CODE\r\n")
        data = self.write("e.csv", "".join(",".join(row) + "\r\n" for row in self.ROWS))
        table = self.path(name + ".dbf")
        said = self.load("--encoding", name, definition, data, table)
        return table, said

    def test_cp1252_read_by_its_language_driver_and_cpg(self):
        table, said = self.build("cp1252")
        self.assertIn("2 characters that CP1252 cannot hold were stored as ?.", said)
        with open(self.path("cp1252.cpg")) as f:
            self.assertEqual(f.read(), "1252")
        reader = dbfread.DBF(table)  # the codec from byte 29
        self.assertEqual(reader.encoding, "cp1252")
        self.assertEqual([r["CITY"] for r in reader], [self.ROWS[0][0], "?\u00f3d?"])
        self.assertEqual(self.ogr_csv(table).splitlines(),
                         ["CITY,CODE", self.ROWS[0][0] + ",a", "?\u00f3d?,b"])

    def test_utf8_read_by_its_cpg(self):
        table, said = self.build("utf-8")
        self.assertNotIn("?", said)
        with open(self.path("utf-8.cpg")) as f:
            cpg = f.read()
        self.assertEqual(cpg, "UTF-8")
        # dbfread reads no .cpg: it is handed the name the .cpg holds.
        reader = dbfread.DBF(table, encoding=cpg)
        cut = [["Z\u00fcrich \u00e9t\u00e9", "a"], self.ROWS[1]]
        self.assertEqual([[r["CITY"], r["CODE"]] for r in reader], cut)
        self.assertEqual(self.ogr_csv(table).splitlines(),
                         ["CITY,CODE"] + [",".join(row) for row in cut])


class Typed(Work):
    """--typed D, N and L fields: dates, numbers and logicals of the right value."""

    def test_dates_and_numbers(self):
        definition = self.write("t.def", INSTRUCTIONS + "8,D,SINCE\r\n9.2,N,AMOUNT\r\n"
                                "5,N,COUNT\r\n1,L,OK\r\n")
        data = self.write("t.csv", "1995-01-07,-12.5,42,yes\r\n20240229,1234.567,-7,0\r\n"
                          ",,,\r\n")
        table = self.path("t.dbf")
        self.load("--typed", definition, data, table)
        records = [dict(r) for r in dbfread.DBF(table)]
        self.assertEqual(records[0], {"SINCE": datetime.date(1995, 1, 7), "AMOUNT": -12.5,
                                      "COUNT": 42, "OK": True})
        self.assertEqual(records[1], {"SINCE": datetime.date(2024, 2, 29), "AMOUNT": 1234.57,
                                      "COUNT": -7, "OK": False})
        self.assertEqual(records[2], {"SINCE": None, "AMOUNT": None, "COUNT": None, "OK": None})
        info = run("ogrinfo", "-al", "-so", table).stdout.decode("utf-8")
        self.assertIn("SINCE: Date", info)
        self.assertIn("AMOUNT: Real (9.2)", info)
        self.assertEqual(self.ogr_csv(table).splitlines()[1:3],
                         ['1995/01/07,-12.50,"42",T', '2024/02/29,1234.57,"-7",F'])


class Memo(Work):
    """An M field's whole item in the .dbt, and every reader opens the table."""

    NOTES = ["a memo, with a comma", "", "line one\r\nline two " + "x" * 700]

    def setUp(self):
        super().setUp()
        definition = self.write("m.def", INSTRUCTIONS + "5,C,NAME\r\n10,M,NOTES\r\n")
        rows = "".join('R%d,"%s"\r\n' % (i, note) for i, note in enumerate(self.NOTES))
        data = self.write("m.csv", rows)
        self.table = self.path("m.dbf")
        self.load(definition, data, self.table)

    def test_memo_file_beside_the_table(self):
        self.assertTrue(os.path.exists(self.path("m.dbt")))

    def test_dbfread(self):
        self.assertEqual([r["NOTES"] or "" for r in dbfread.DBF(self.table)], self.NOTES)

    def test_python_dbf(self):
        table = dbf.Table(self.table)
        table.open(dbf.READ_ONLY)
        self.assertEqual([r.notes.rstrip() for r in table], self.NOTES)
        table.close()

    # dbview and GDAL read no memo files: they open the table and show each
    # memo's block number.
    def test_dbview(self):
        out = run("dbview", "-b", "-t", "-d|", self.table).stdout.decode("latin-1")
        self.assertEqual(out.splitlines(), ["R0|1|", "R1||", "R2|2|"])

    def test_gdal(self):
        self.assertEqual(self.ogr_csv(self.table).splitlines(),
                         ["NAME,NOTES", 'R0,"1"', "R1,", 'R2,"2"'])


class Append(Work):
    """--append: records added to tables that loadtab, python3-dbf and GDAL
    wrote, read back by the three of them."""

    def read_all(self, table, memo=True, python_dbf=True):
        """The records as (name, qty, note) by dbfread and python3-dbf, which
        must agree; GDAL must count as many. python3-dbf reads no dBASE IV
        table with memos."""
        by_dbfread = [(r["NAME"].strip(), r["QTY"], (r["NOTE"] or "") if memo else None)
                      for r in dbfread.DBF(table)]
        if not python_dbf:
            self.assertEqual(self.ogr_count(table), len(by_dbfread))
            return by_dbfread
        opened = dbf.Table(table)
        opened.open(dbf.READ_ONLY)
        by_dbf = [(r["name"].strip(), r["qty"], r["note"].rstrip() if memo else None)
                  for r in opened]
        opened.close()
        self.assertEqual(by_dbfread, by_dbf)
        self.assertEqual(self.ogr_count(table), len(by_dbf))
        return by_dbf

    def test_loadtabs_table_plain_and_with_memos(self):
        for memo in (False, True):
            fields = "10,C,NAME\r\n5,N,QTY\r\n" + ("10,M,NOTE\r\n" if memo else "")
            definition = self.write("a.def", INSTRUCTIONS + fields)
            notes = (',"an old memo"', ",", ',"a new memo, with a comma"', ",") if memo else ("",) * 4
            old = self.write("old.csv", "first,1%s\r\nsecond,2%s\r\n" % notes[:2])
            new = self.write("new.csv", "third,3%s\r\nfourth,4%s\r\n" % notes[2:])
            table = self.path("a.dbf")
            self.load("--overwrite", definition, old, table)
            self.assertIn("2 records appended to", self.load("--append", new, table))
            note = (lambda text: text) if memo else (lambda text: None)
            self.assertEqual(self.read_all(table, memo),
                             [("first", 1, note("an old memo")), ("second", 2, note("")),
                              ("third", 3, note("a new memo, with a comma")),
                              ("fourth", 4, note(""))])

    def test_options(self):
        definition = self.write("o.def", INSTRUCTIONS + "10,C,NAME\r\n5,N,QTY\r\n10,M,NOTE\r\n"
                                "8,D,SINCE\r\n")
        table = self.path("o.dbf")
        self.load("--encoding", "cp1252", definition,
                  self.write("old.csv", "Z\u00fcrich,1,\u00e9t\u00e9,19990101\r\n"), table)
        said = self.load("--append", "--typed", "--lines", "--header", "--delimiter", ";",
                         "--encoding", "cp1252", "--strict", definition,
                         self.write("new.csv", "name;qty;note;since\r\n"
                                    "K\u00f6ln;2;x\u00e9;2024-02-29\r\n"
                                    "Gen\u00e8ve;7;;20240301\r\n"), table)
        self.assertIn("2 records appended to", said)
        records = list(dbfread.DBF(table))  # the code page from byte 29
        self.assertEqual([(r["NAME"], r["QTY"], r["NOTE"] or "", r["SINCE"]) for r in records],
                         [("Z\u00fcrich", 1, "\u00e9t\u00e9", datetime.date(1999, 1, 1)),
                          ("K\u00f6ln", 2, "x\u00e9", datetime.date(2024, 2, 29)),
                          ("Gen\u00e8ve", 7, "", datetime.date(2024, 3, 1))])
        self.assertEqual(self.ogr_csv(table).splitlines()[1:],
                         ['Z\u00fcrich,"1","1",1999/01/01', 'K\u00f6ln,"2","2",2024/02/29',
                          'Gen\u00e8ve,"7",,2024/03/01'])

    def test_tables_of_other_writers(self):
        # python3-dbf's dBASE III table with a memo file, GDAL's without one.
        made = dbf.Table(self.path("p.dbf"), "name C(10); qty N(5,0); note M", dbf_type="db3")
        made.open(dbf.READ_WRITE)
        made.append(("first", 1, "a memo of python3-dbf"))
        made.close()
        self.write("g.csv", "NAME,QTY\r\nfirst,1\r\n")
        run("ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=", self.path("g.dbf"),
            self.path("g.csv"), "-oo", "AUTODETECT_TYPE=YES")
        new = self.write("new.csv", "second,2,a new memo\r\nthird,3,\r\n")
        self.load("--append", new, self.path("p.dbf"))
        self.assertEqual(self.read_all(self.path("p.dbf")),
                         [("first", 1, "a memo of python3-dbf"), ("second", 2, "a new memo"),
                          ("third", 3, "")])
        self.load("--append", self.write("g2.csv", "second,2\r\nthird,3\r\n"),
                  self.path("g.dbf"))
        self.assertEqual(self.read_all(self.path("g.dbf"), memo=False),
                         [("first", 1, None), ("second", 2, None), ("third", 3, None)])


LONG_MEMO = " ".join(["long"] * 40)  # more than one block of 64 bytes


class AppendKinds(Work):
    """--append to dBASE IV, FoxPro 2 and Visual FoxPro tables: the memos
    in the table's own memo form, the records in its own layout."""

    read_all = Append.read_all

    # dbfread gives a dBASE IV memo with the 8 bytes of its block mark
    # counted in its length as NULs behind the text.
    @staticmethod
    def note(text):
        return text.rstrip("\0")

    def appended(self, kind, table, python_dbf=True):
        new = self.write("new.csv", 'third,3,"a new memo, with a comma"\r\nfourth,4,\r\n'
                         'fifth,5,"%s"\r\n' % LONG_MEMO)
        self.assertIn("3 records appended to", self.load("--append", new, table))
        return [(name, qty, self.note(text))
                for name, qty, text in self.read_all(table, python_dbf=python_dbf)]

    def test_loadtabs_tables_of_each_kind(self):
        for kind, memo_width in (("dbase4", 10), ("foxpro", 10), ("vfp", 4)):
            with self.subTest(kind=kind):
                definition = self.write("k.def", INSTRUCTIONS + "--kind %s\r\n10,C,NAME\r\n"
                                        "5,N,QTY\r\n%d,M,NOTE\r\n" % (kind, memo_width))
                table = self.path(kind + ".dbf")
                self.load("--overwrite", definition,
                          self.write("old.csv", 'first,1,"an old memo"\r\nsecond,2,\r\n'), table)
                self.assertEqual(self.appended(kind, table, python_dbf=kind != "dbase4"),
                                 [("first", 1, "an old memo"), ("second", 2, ""),
                                  ("third", 3, "a new memo, with a comma"), ("fourth", 4, ""),
                                  ("fifth", 5, LONG_MEMO)])

    def test_python_dbfs_tables(self):
        for kind in ("fp", "vfp"):
            with self.subTest(kind=kind):
                table = self.path(kind + ".dbf")
                made = dbf.Table(table, "name C(10); qty N(5,0); note M", dbf_type=kind)
                made.open(dbf.READ_WRITE)
                made.append(("first", 1, "a memo of python3-dbf"))
                made.append(("second", 2, "another"))
                made.close()
                self.assertEqual(self.appended(kind, table),
                                 [("first", 1, "a memo of python3-dbf"), ("second", 2, "another"),
                                  ("third", 3, "a new memo, with a comma"), ("fourth", 4, ""),
                                  ("fifth", 5, LONG_MEMO)])

    def test_visual_foxpro_types_and_nulls(self):
        # The new records start from the table's blank: zeros in I and T, the
        # _NullFlags bits of the nullable fields set for their empty values.
        definition = self.write("v.def", INSTRUCTIONS + "--kind vfp\r\n10,C NULL,NAME\r\n"
                                "4,I NULL,QTY\r\n4,M,NOTE\r\n8,T,AT\r\n")
        table = self.path("v.dbf")
        self.load("--overwrite", "--typed", definition,
                  self.write("old.csv", 'first,1,"an old memo",2024-02-29T10:30:00\r\n'), table)
        # The definition that made the table matches it: its memo field 4
        # wide, its nullable fields; one that leaves out a NULL does not.
        new = self.write("new.csv", ',,"a new memo",\r\nthird,3,,2001-01-01T00:00:01\r\n')
        other = self.write("o.def", INSTRUCTIONS + "--kind vfp\r\n10,C,NAME\r\n"
                           "4,I NULL,QTY\r\n4,M,NOTE\r\n8,T,AT\r\n")
        refused = subprocess.run([LOADTAB, "--batch", "--append", other, new, table],
                                 capture_output=True)
        self.assertEqual(refused.returncode, 1)
        self.assertIn(("  field 1: %s has NAME C 10, %s has NAME C NULL 10\n"
                       % (other, table)).encode(), refused.stderr)
        self.load("--append", "--typed", definition, new, table)
        opened = dbf.Table(table)
        opened.open(dbf.READ_ONLY)
        records = [tuple(None if v is dbf.Null else v for v in (r["name"], r["qty"], r["note"],
                                                                 r["at"])) for r in opened]
        opened.close()
        self.assertEqual(records, [
            ("first     ", 1, "an old memo", datetime.datetime(2024, 2, 29, 10, 30)),
            (None, None, "a new memo", None),
            ("third     ", 3, "", datetime.datetime(2001, 1, 1, 0, 0, 1))])
        self.assertEqual([r["NOTE"] for r in dbfread.DBF(table)], ["an old memo", "a new memo", None])
        self.assertEqual(self.ogr_count(table), 3)


class TwoCommands(Work):
    """A CSV file with a header row to a table in two commands, every value
    read back by dbfread equal to the CSV's as Python's csv module reads it."""

    COLUMNS = 30

    def make_csv(self):
        header = ["Name", "City", "Born", "Balance", "Note"]
        header += ["Extra %d" % i for i in range(len(header), self.COLUMNS)]
        rows = [
            ["Chen, Li", "Z\u00fcrich", "1995-01-07", "-12.50", 'He said "hi"\r\nand left'],
            ["\u0141ukasz", "\u0141\u00f3d\u017a", "2024-02-29", "1234.5", ""],
            ["O'Neil", "K\u00f6ln, Nord", "1900-01-01", "-0.25", "\u20ac 5, cash"],
        ]
        for number, row in enumerate(rows):
            row += [str(number * i) if i % 2 else "t%d" % i for i in range(len(row), self.COLUMNS)]
        with open(self.path("data.csv"), "w", encoding="utf-8", newline="") as f:
            csv.writer(f, lineterminator="\r\n").writerows([header] + rows)
        return self.path("data.csv")

    def test_every_value_as_the_csv_module_reads_it(self):
        data = self.make_csv()
        definition = self.path("data.def")
        table = self.path("data.dbf")
        said = run(LOADTAB, "--make-definition", "--header", data, definition).stderr
        self.assertIn(b"load it with --max-fields 30", said)
        self.load("--max-fields", "40", "--header", "--typed", definition, data, table)
        with open(data, encoding="utf-8", newline="") as f:
            header, *rows = list(csv.reader(f))
        records = list(dbfread.DBF(table, encoding="utf-8"))
        self.assertEqual(len(records), len(rows))
        for row, record in zip(rows, records):
            values = list(record.values())
            self.assertEqual(len(values), self.COLUMNS)
            for text, value in zip(row, values):
                if isinstance(value, datetime.date):
                    self.assertEqual(value, datetime.date.fromisoformat(text))
                elif isinstance(value, (int, float)):
                    self.assertEqual(value, float(text), text)
                elif value is None:
                    self.assertEqual(text, "")
                else:
                    self.assertEqual(value, text)
        fields = dbfread.DBF(table).fields
        self.assertEqual([f.type for f in fields[:5]], ["C", "C", "D", "N", "C"])


if __name__ == "__main__":
    LOADTAB = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
