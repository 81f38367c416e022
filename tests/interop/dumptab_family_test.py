"""DUMPTAB on the tables of every dBASE-family version and field type that
family_test.py builds (python3-dbf and GDAL where they write the version,
byte by byte from the published layouts elsewhere):

- FamilyExport: the real `dumptab --batch` export, read back by Python's csv
  module, against python3-dbfread's reading of the same table: values, the
  record count, which records are deleted.
- RoundTrip: per table, DUMPTAB with --definition, LOADTAB with that file,
  DUMPTAB again: the same text, memos included; also with --header, --typed
  and --encoding on both sides. GDAL's N 24.15 and a table of 168 fields
  make the trip; only a table wider than DUMPTAB reads stays out.
- EncodingAuto: GDAL's CP1252 table through --encoding auto.
- GdalAgrees: the version 0x03 quirks and GDAL's 168-field table, against
  GDAL's own reading (ogr2ogr to CSV).
- ZeroWidth: a field of width 0 through the definition file and LOADTAB.
- Recover: a header counting fewer records than python3-dbf wrote, with and
  without --recover, against dbfread's reading of the whole table.
- FlatMemory: the export of a Visual FoxPro table with memos (every column
  through the text of its type) peaks no higher on 1,000,000 records than on
  10,000.

    dumptab_family_test.py BUILD_DIR [TestClass]
"""

import csv
import decimal
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import dbfread

import family_test
from family_test import DBFREAD_FAILS, F

sys.path.insert(0, os.path.join(family_test.HERE, "..", "reliability"))
import programs  # noqa: E402  (its writer and the sanitizer's flag)

BUILD = None
MB = 1 << 20
PLAIN_NUMBER = re.compile(r"^-?\d+(\.\d+)?$")


def dumptab(*args, cwd=None):
    return subprocess.run([os.path.join(BUILD, "dumptab"), "--batch", "--overwrite", *args],
                          capture_output=True, cwd=cwd)


def loadtab(*args, cwd=None):
    return subprocess.run([os.path.join(BUILD, "loadtab"), "--batch", "--overwrite", *args],
                          capture_output=True, cwd=cwd)


def lines_of(path):
    with open(path, newline="", encoding="latin-1") as f:
        return list(csv.reader(f))


# DUMPTAB reads at most this many fields (--max-fields 1024: the flag and
# 1,023 fields); LOADTAB creates at most 1,024.
MOST_FIELDS_READ = 1023
MOST_FIELDS_WRITTEN = 1024


def field_count(path):
    return len(family_test.texts(path)["fields"])


def limit_for(count):
    """The --max-fields option that takes every field of a table."""
    return ["--max-fields", str(min(max(25, count + 1), MOST_FIELDS_READ + 1))]


class FamilyExport(unittest.TestCase):

    def test_every_version_and_type_against_dbfread(self):
        for what, build, _, memo_state in family_test.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                path, expected = build(d)
                out = os.path.join(d, "out.txt")
                count = field_count(path)
                result = dumptab(*limit_for(count), "--deleted-flag", "--header", path, out)
                if count > MOST_FIELDS_READ:
                    # Refused as a whole, naming the limit, rather than cut.
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(b"--max-fields", result.stderr)
                    self.assertFalse(os.path.exists(out))
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                notice = b"Memo file not found: memo fields hold block numbers."
                self.assertEqual(notice in result.stderr, memo_state == 2, result.stderr)
                header, *rows = lines_of(out)
                self.assertEqual(header[0], "Deleted Fl")
                names = header[1:]
                ours = [dict(zip(names, r[1:])) for r in rows]
                self.assertTrue(all(len(r) == len(header) for r in rows))
                for name, values in expected.items():
                    if name != DBFREAD_FAILS:
                        self.assertEqual([r[name] for r in ours], [v.rstrip(" \0") for v in values],
                                         name)
                if DBFREAD_FAILS in expected:
                    self.assertEqual(len(rows), len(next(v for k, v in expected.items()
                                                         if k != DBFREAD_FAILS)))
                    continue
                reader = dbfread.DBF(path, encoding="latin-1", load=True, lowernames=False,
                                     ignore_missing_memofile=True,
                                     parserclass=family_test.TolerantParser)
                types = {f.name: f.type for f in reader.fields}
                visible = [f.name for f in reader.fields if f.type != "0"]
                self.assertEqual(names, visible)
                self.assertEqual(len(rows), reader.header.numrecords)
                active = [o for o, r in zip(ours, rows) if r[0] == ""]
                deleted = [o for o, r in zip(ours, rows) if r[0] == "*"]
                self.assertEqual(len(active) + len(deleted), len(rows))
                for mine, theirs in ((active, reader.records), (deleted, reader.deleted)):
                    self.assertEqual(len(mine), len(theirs))
                    for our_record, their_record in zip(mine, theirs):
                        for name in names:
                            if name in expected:
                                continue
                            self.assertEqual(
                                family_test.ours_as_dbfread(our_record[name], types[name]),
                                family_test.normal(their_record[name], types[name]),
                                (what, name))


class EncodingAuto(unittest.TestCase):
    """GDAL writes a table in CP1252 with its .cpg file (header byte 29 left
    at 0): --encoding auto gives the names and text in UTF-8, as dbfread reads
    them in that code page; so does the same table without the .cpg file and
    with byte 29 at 0x57, as ESRI's tools mark it; without the option the
    bytes stay as they are."""

    def test_gdal_table_in_utf8(self):
        with tempfile.TemporaryDirectory() as d:
            path, _ = family_test.gdal_with_code_page(d)
            with open(os.path.splitext(path)[0] + ".cpg") as f:
                self.assertEqual(f.read().strip().upper(), "CP1252")
            theirs = list(dbfread.DBF(path, encoding="cp1252"))
            for cpg in (True, False):
                if not cpg:
                    os.remove(os.path.splitext(path)[0] + ".cpg")
                    with open(path, "r+b") as f:
                        f.seek(29)
                        f.write(b"\x57")
                result = dumptab("--header", "--encoding", "auto", path, "out.txt", cwd=d)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"text converted from CP1252", result.stderr)
                with open(os.path.join(d, "out.txt"), newline="", encoding="utf-8") as f:
                    header, *rows = list(csv.reader(f))
                self.assertEqual(header, list(theirs[0].keys()))
                self.assertEqual([r[0] for r in rows], [t["name"] for t in theirs])
            plain = dumptab(path, "plain.txt", cwd=d)
            self.assertEqual(plain.returncode, 0, plain.stderr)
            with open(os.path.join(d, "plain.txt"), "rb") as f:
                self.assertIn(b'"Z\xfcrich"', f.read())


def same_rounded(our, their):
    """Whether the number their is the number our rounded to their decimals."""
    if not PLAIN_NUMBER.match(their):
        return False
    try:
        exact, rounded = decimal.Decimal(our), decimal.Decimal(their)
    except decimal.InvalidOperation:
        return False
    return abs(exact - rounded) <= decimal.Decimal(5).scaleb(rounded.as_tuple().exponent - 1)


class RoundTrip(unittest.TestCase):

    def definition_lines(self, build, table):
        with tempfile.TemporaryDirectory() as d:
            build(d)
            result = dumptab("--definition", table, "out.txt", cwd=d)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(d, "out.def"), "rb") as f:
                lines = f.read().decode("ascii").split("\r\n")[4:]
        return [" ".join(line.split()) for line in lines if line]

    def test_the_definition_holds_each_type_in_a_dbase3_field(self):
        # A kind LOADTAB does not write: + and I as N 11, O as its widest
        # text ("-0.1"), @ as C 19.
        self.assertEqual(self.definition_lines(family_test.dbase7, "db7.dbf"), [
            "12 , C , CUSTOMER_N", "11 , N , ID", "11 , N , QTY", "4.1 , N , PRICE",
            "19 , C , STAMP", "10 , M , NOTES"])

    def test_the_definition_of_visual_foxpro_holds_its_own_types(self):
        # Each field as it stands, NULL flag and all; P, which LOADTAB does
        # not create, as an M field.
        self.assertEqual(self.definition_lines(family_test.visual_foxpro_types, "VFPTYPES.DBF"), [
            "--kind vfp", "10 , V NULL , NAME", "6 , Q , RAW", "4 , I , QTY", "8 , Y , PRICE",
            "8.2 , B , RATIO", "8 , T , AT", "4 , M , NOTES", "4 , G , OLE", "10 , M , PIC",
            "4 , W , BLOB"])

    def test_gis_numbers_keep_their_width_and_decimals(self):
        """GDAL's N 24.15 and N 18 are written to the definition file as they
        stand and LOADTAB builds them so; its NULL numbers (asterisks) are
        written empty by --typed and counted."""
        with tempfile.TemporaryDirectory() as d:
            path, _ = family_test.gdal_gis(d)
            result = dumptab("--typed", "--definition", path, "out.txt", cwd=d)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(b"area: 1 value not valid for type N, written empty, in record 2.",
                          result.stderr)
            self.assertIn(b"pop: 1 value not valid for type N, written empty, in record 3.",
                          result.stderr)
            with open(os.path.join(d, "out.def"), "rb") as f:
                lines = f.read().decode("ascii").split("\r\n")[4:]
            self.assertEqual([" ".join(line.split()) for line in lines if line],
                             ["8 , C , name", "24.15 , N , area", "18 , N , pop"])
            self.assertEqual(lines_of(os.path.join(d, "out.txt")),
                             [["Paris", "105.400000000000006", "2148000"], ["nowhere", "", "7"],
                              ["tiny", "0.000000100000000", ""]])
            back = loadtab("--typed", "out.def", "out.txt", "back.dbf", cwd=d)
            self.assertEqual(back.returncode, 0, back.stderr)
            rebuilt = dbfread.DBF(os.path.join(d, "back.dbf"))
            self.assertEqual([(f.name, f.type, f.length, f.decimal_count) for f in rebuilt.fields],
                             [("NAME", "C", 8, 0), ("AREA", "N", 24, 15), ("POP", "N", 18, 0)])
            theirs = list(dbfread.DBF(path))
            self.assertEqual([list(r.values()) for r in rebuilt], [list(r.values()) for r in theirs])
            # GDAL reads the rebuilt table as it reads its own.
            info = family_test.run("ogrinfo", "-al", "-so", os.path.join(d, "back.dbf"))
            self.assertIn(b"AREA: Real (24.15)", info)
            self.assertIn(b"POP: Integer64 (18.0)", info)
            as_csv = [family_test.run("ogr2ogr", "-f", "CSV", "/vsistdout/", table)
                      .decode("latin-1").splitlines()[1:] for table in (path, os.path.join(d, "back.dbf"))]
            self.assertEqual(as_csv[1], as_csv[0])

    def test_each_table_comes_back_as_the_same_text(self):
        self.round_trips([])

    def test_with_the_options_for_todays_tools(self):
        self.round_trips(["--header", "--typed", "--encoding", "cp1252"])

    def round_trips(self, options):
        for what, build, _, _ in family_test.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                path, _ = build(d)
                count = field_count(path)
                if count > min(MOST_FIELDS_READ, MOST_FIELDS_WRITTEN):
                    continue  # DUMPTAB does not read them all
                limit = limit_for(count)
                first = dumptab(*limit, *options, "--definition", path, "out.txt", cwd=d)
                self.assertEqual(first.returncode, 0, first.stderr)
                back = loadtab(*limit, *options, "out.def", "out.txt", "back.dbf", cwd=d)
                self.assertEqual(back.returncode, 0, back.stderr)
                again = dumptab(*limit, *options, "back.dbf", "back.txt", cwd=d)
                self.assertEqual(again.returncode, 0, again.stderr)
                theirs, ours = (lines_of(os.path.join(d, name)) for name in ("back.txt", "out.txt"))
                if not options:
                    self.assertEqual(theirs, ours)
                    continue
                # The rebuilt table's names are the definition file's; a number
                # comes back rounded to its field's decimals ("0" as "0.00",
                # "-1e-07" as "0.0"); one that --typed cannot read ("1e+300",
                # "***") stays blank, and LOADTAB says so.
                self.assertEqual(len(theirs), len(ours))
                for their_row, our_row in zip(theirs[1:], ours[1:]):
                    for their, our in zip(their_row, our_row):
                        if their == our or same_rounded(our, their):
                            continue
                        self.assertEqual(their, "", (what, our_row, their_row))
                        self.assertFalse(PLAIN_NUMBER.match(our), (what, our))
                        self.assertIn(b"refused", back.stderr, (what, our))


class GdalAgrees(unittest.TestCase):
    """Version 0x03 tables that DUMPTAB refused before, as GDAL reads them:
    0x0A, 0x00 or no terminator, a record longer than its fields, F fields,
    and GDAL's own 168 fields with an N 24.15."""

    def test_tolerant_dbase3_against_gdal(self):
        builders = [("0x0A", lambda d: family_test.dbase3_terminators(d, b"\n")),
                    ("0x00", lambda d: family_test.dbase3_terminators(d, b"\0")),
                    ("no terminator", lambda d: family_test.dbase3_terminators(d, b"")),
                    ("F and a longer record", lambda d: family_test.dbase3_f_fields(d, 2)),
                    ("168 fields", family_test.gdal_many_fields)]
        for what, build in builders:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                path, _ = build(d)
                result = dumptab("--header", "--max-fields", "1024", path, "out.txt", cwd=d)
                self.assertEqual(result.returncode, 0, result.stderr)
                ours = lines_of(os.path.join(d, "out.txt"))
                gdal = subprocess.run(["ogr2ogr", "-f", "CSV", "/vsistdout/", path],
                                      capture_output=True, check=True)
                theirs = list(csv.reader(gdal.stdout.decode("latin-1").splitlines()))
                self.assertEqual(ours[0], theirs[0])
                self.assertEqual(len(ours), len(theirs))
                for our_row, their_row in zip(ours[1:], theirs[1:]):
                    for our, their in zip(our_row, their_row):
                        our = our.strip()
                        if PLAIN_NUMBER.match(our) and their:
                            self.assertEqual(float(our), float(their), what)
                        else:
                            self.assertEqual(our, their, what)


class ZeroWidth(unittest.TestCase):
    """A C field of width 0, as GDAL writes them: an empty column, a skipped
    column (-1) in a whole definition file, and LOADTAB's table without it,
    as dbfread reads both."""

    def test_a_skipped_column_on_the_way_back(self):
        fields = [F("NONE", "C", 0), F("NAME", "C", 5), F("QTY", "N", 3)]
        rows = [(" ", [b"", b"SMITH", b"  7"]), (" ", [b"", b"JONES", b" 12"])]
        with tempfile.TemporaryDirectory() as d:
            path = family_test.write(d, "zero.dbf", family_test.table(0x03, fields, rows))
            theirs = [dict(r) for r in dbfread.DBF(path, encoding="latin-1")]
            self.assertEqual([r["NONE"] for r in theirs], ["", ""])
            first = dumptab("--definition", path, "out.txt", cwd=d)
            self.assertEqual(first.returncode, 0, first.stderr)
            self.assertEqual(lines_of(os.path.join(d, "out.txt")),
                             [["", r["NAME"], "%3d" % r["QTY"]] for r in theirs])
            with open(os.path.join(d, "out.def"), "rb") as f:
                lines = f.read().decode("ascii").split("\r\n")[4:]
            self.assertEqual([" ".join(line.split()) for line in lines if line],
                             ["-1 , C , NONE", "5 , C , NAME", "3 , N , QTY"])
            back = loadtab("out.def", "out.txt", "back.dbf", cwd=d)
            self.assertEqual(back.returncode, 0, back.stderr)
            rebuilt = [dict(r) for r in dbfread.DBF(os.path.join(d, "back.dbf"))]
            self.assertEqual(rebuilt, [{"NAME": r["NAME"], "QTY": r["QTY"]} for r in theirs])


class Recover(unittest.TestCase):
    """A python3-dbf table whose header count was left behind its records:
    the counted ones and a notice of the rest, and with --recover every
    record, as dbfread reads the table whose count is right."""

    def test_records_beyond_the_count(self):
        with tempfile.TemporaryDirectory() as d:
            path, _ = family_test.python_dbf(
                d, "count.dbf", "db3", "NAME C(10); QTY N(5,0)",
                [("ROW%d" % i, i) for i in range(10)], deleted=(3,))
            theirs = dbfread.DBF(path, encoding="latin-1", load=True)
            expected = [[r["NAME"], "%5d" % r["QTY"]] for r in theirs.records]
            with open(path, "r+b") as f:
                f.seek(4)
                f.write(struct.pack("<I", 4))
            plain = dumptab(path, "plain.txt", cwd=d)
            self.assertEqual(plain.returncode, 0, plain.stderr)
            self.assertIn(b"6 records beyond the header's count: see --recover.", plain.stderr)
            self.assertEqual(len(lines_of(os.path.join(d, "plain.txt"))), 4)
            whole = dumptab("--recover", "--deleted-flag", path, "whole.txt", cwd=d)
            self.assertEqual(whole.returncode, 0, whole.stderr)
            self.assertIn(b"Recovered 10 records; the header counts 4.",
                          whole.stderr)
            rows = lines_of(os.path.join(d, "whole.txt"))
            self.assertEqual([r[1:] for r in rows if r[0] == ""], expected)
            self.assertEqual(len(rows), len(theirs.records) + len(theirs.deleted))


class FlatMemory(unittest.TestCase):

    def test_peak_memory_does_not_grow_with_the_records(self):
        memo, blocks = family_test.fpt([(1, family_test.MEMOS[2]), (2, b"\x01\x02OLE")])
        fields = [F("NAME", "V", 10, flags=0x02), F("QTY", "I", 4), F("PRICE", "Y", 8),
                  F("AT", "T", 8), F("NOTES", "M", 4), F("OLE", "G", 4),
                  F("_NullFlags", "0", 1, flags=0x05)]
        record = [b"SMITH\0\0\0\0\x05", family_test.i32(7), b"\x10" * 8,
                  family_test.julian(family_test.datetime.datetime(2024, 2, 29, 12)),
                  family_test.i32(blocks[0]), family_test.i32(blocks[1]), b"\x00"]
        peaks = {}
        work = tempfile.mkdtemp(prefix="dumptab-memory-")
        try:
            for count in (10_000, 1_000_000):
                data = family_test.table(0x30, fields, [(" ", record)], backlink=True,
                                         flags=0x02, count=count)
                length = len(b"".join(record)) + 1
                head, one = data[:-1 - length], data[-1 - length:-1]
                programs.write(os.path.join(work, "big.dbf"), [(head, 1), (one, count), (b"\x1a", 1)])
                programs.write(os.path.join(work, "big.fpt"), memo)
                # GNU time, a small process, reports the peak of the program alone;
                # a child of this process would count this process's pages too.
                peak_file = os.path.join(work, "peak")
                result = subprocess.run(["time", "-o", peak_file, "-f", "%M",
                                         os.path.join(BUILD, "dumptab"), "--batch", "--overwrite",
                                         "big.dbf", "big.txt"], cwd=work, capture_output=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"%d records" % count, result.stderr)
                with open(peak_file) as f:
                    peaks[count] = int(f.read().split()[-1]) * 1024
        finally:
            shutil.rmtree(work)
        growth = (48 if programs.sanitized() else 8) * MB
        self.assertLessEqual(peaks[1_000_000], peaks[10_000] + growth, peaks)


if __name__ == "__main__":
    BUILD = sys.argv[1]
    family_test.interop_test.TOOL = os.path.join(BUILD, "tests", "table_tool")
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
