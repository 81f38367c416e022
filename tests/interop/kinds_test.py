"""Round trips of each kind LOADTAB writes: a table of an independent writer
(python3-dbf for dBASE III, FoxPro 2 and Visual FoxPro with memos; GDAL for
dBASE III; the published layouts for dBASE IV and for the Visual FoxPro
types python3-dbf lacks) goes through `dumptab --definition --typed` and
`loadtab --typed` with the definition file's kind, and comes back

- with the same version byte and field descriptors (name, type, width,
  decimals, NULL flag; _NullFlags as wide),
- with the same records byte for byte, memo references aside, and the same
  memo texts (dbfread's reading of source and copy agree in full),
- read by python3-dbf where it reads the kind, and by GDAL as it reads the
  source (the fields of the types GDAL reads: C, N, F, D and L).

Also: `--kind` on the command line against a definition file of another
kind, and a type the kind lacks, are refused in words.

    kinds_test.py BUILD_DIR [TestClass]
"""

import csv
import datetime
import decimal
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import dbf
import dbfread

import family_test
from family_test import F, fpt, dbt4, i32, julian, ref10, table, text, write

BUILD = None

MEMOS = family_test.MEMOS


def program(name, *args, cwd=None):
    return subprocess.run([os.path.join(BUILD, name), "--batch", "--overwrite", *args],
                          capture_output=True, cwd=cwd)


class Header:
    """A table's version byte, fields and records as the file holds them."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.version = data[0]
        count, header_length, record_length = struct.unpack("<IHH", data[4:12])
        self.fields = []  # (name, type, width, decimals, nullable, offset)
        self.null_flags = None  # (offset, width)
        at, offset = 32, 1
        while at < header_length and data[at] not in (0x0D, 0x00):
            d = data[at:at + 32]
            name = d[:11].split(b"\0")[0].decode("latin-1")
            kind, width, decimals = chr(d[11]), d[16], d[17]
            if kind == "C" and self.version in (0x03, 0xF5, 0x30, 0x32):
                width += 256 * decimals if offset + width + 256 * decimals <= record_length else 0
            if kind == "0":
                self.null_flags = (offset, width)
            else:
                # LOADTAB writes names in capitals, as the library takes them.
                self.fields.append((name.upper(), kind, width, decimals,
                                    self.version in (0x30, 0x32) and bool(d[18] & 0x02), offset))
            offset += width
            at += 32
        self.records = [data[header_length + r * record_length:
                             header_length + (r + 1) * record_length] for r in range(count)]

    def descriptors(self):
        return [f[:5] for f in self.fields], self.null_flags and self.null_flags[1]


def is_memo(header, field):
    name, kind, width = field[:3]
    return kind == "M" or (kind in "GW" and width in (4, 10))


# --- Sources by the published layouts --------------------------------------

def dbase4_table(d):
    """dBASE IV with memos (0x8B), its F fields and a .dbt of 512-byte blocks."""
    memo, blocks = dbt4(MEMOS)
    write(d, "db4.dbt", memo)
    fields = [F("NAME", "C", 8), F("AMT", "N", 8, 2), F("RATE", "F", 10, 3), F("DUE", "D", 8),
              F("PAID", "L", 1), F("NOTES", "M", 10)]
    rows = [(" ", [text("SMITH", 8), b"   12.50", b"     1.125", b"19920315", b"T",
                   ref10(blocks[0])]),
            ("*", [text("JONES", 8), b"   -3.25", b"    -2.500", b"        ", b"F", ref10(0)]),
            (" ", [text("BROWN", 8), b"    0.00", b"     0.000", b"20240229", b"T",
                   ref10(blocks[2])])]
    return write(d, "db4.dbf", table(0x8B, fields, rows))


def visual_foxpro_table(d):
    """Visual FoxPro's types python3-dbf does not write: V and Q with their
    length bits, nullable fields, W and G memos; version 0x32, as the
    published layout has it for V, Q and W."""
    memo, blocks = fpt([(1, MEMOS[0]), (1, b"\x01\x02OLE"), (1, b"\x89PNG\0blob")])
    write(d, "vfp.fpt", memo)
    fields = [F("NAME", "V", 10, flags=0x02), F("RAW", "Q", 6, flags=0x04),
              F("QTY", "I", 4, flags=0x02), F("PRICE", "Y", 8), F("RATIO", "B", 8, 2),
              F("AT", "T", 8), F("DUE", "D", 8, flags=0x02), F("NOTES", "M", 4),
              F("OLE", "G", 4, flags=0x04), F("BLOB", "W", 4, flags=0x04),
              F("_NullFlags", "0", 1, flags=0x05)]
    at = datetime.datetime(2024, 2, 29, 12, 0, 1)
    # Bits in field order: NAME length 0, NAME null 1, RAW length 2, QTY null
    # 3, DUE null 4. An empty value of a nullable field is NULL in the text:
    # a nullable field here is NULL or not empty.
    rows = [(" ", [b"SMITH\0\0\0\0\x05", b"\xde\xad\0\0\0\x02", i32(1),
                   struct.pack("<q", 125000), struct.pack("<d", 0.5), julian(at), b"20240229",
                   i32(blocks[0]), i32(blocks[1]), i32(blocks[2]), b"\x05"]),
            (" ", [b"FULLWIDTH!", b"abcdef", i32(-2), struct.pack("<q", -32512),
                   struct.pack("<d", -1.5), b"\0" * 8, b" " * 8, i32(0), i32(0), i32(0),
                   b"\x10"]),
            ("*", [b"\0" * 9 + b"\x00", b"\0" * 6, i32(0), struct.pack("<q", 0),
                   struct.pack("<d", 1e-300), b"\0" * 8, b"20000101", i32(0), i32(0), i32(0),
                   b"\x0F"])]
    return write(d, "vfp.dbf", table(0x32, fields, rows, backlink=True, flags=0x02))


def visual_foxpro_by_python_dbf(d):
    """python3-dbf's Visual FoxPro table with nullable fields and memos. It
    writes no NULL (None as blanks and zeros), and an empty value of a
    nullable field comes back NULL: every value here is one."""
    path, _ = family_test.python_dbf(
        d, "vfp.dbf", "vfp",
        "NAME C(10) NULL; COUNT I NULL; PRICE Y; RATIO B; AT T NULL; RATE N(8,3); NOTES M", [
            ("SMITH", 42, decimal.Decimal("12.5"), 0.25,
             datetime.datetime(1992, 3, 15, 13, 45, 30), 1.5, MEMOS[1].decode()),
            ("JONES", -7, decimal.Decimal("-3.2512"), -1e300,
             datetime.datetime(2024, 2, 29, 0, 0, 1), -0.001, ""),
            ("BROWN", 0, decimal.Decimal("0"), 0.0, datetime.datetime(2000, 1, 1), 0,
             MEMOS[2].decode()),
        ])
    return path


def dbase3_by_python_dbf(d):
    # L as True or False: an unset one ("?") comes back as the blank the
    # typed import gives an empty value.
    path, _ = family_test.python_dbf(
        d, "db3.dbf", "db3", "NAME C(10); AMT N(8,2); PAID L; DUE D; NOTES M", [
            ("SMITH", 12.5, True, dbf.Date(1992, 3, 15), MEMOS[0].decode()),
            ("JONES, J", -3.25, False, None, ""),
            ('O"NEIL', 0, True, dbf.Date(2024, 2, 29), MEMOS[2].decode()),
        ])
    return path


CASES = [
    # what, source, the kind line of the definition file, python-dbf reads
    # the source and the copy (True), the copy alone ("copy"), neither
    ("dBASE III by python-dbf", dbase3_by_python_dbf, None, True),
    # python-dbf reads the copy, not GDAL's NULL date (all zeros).
    ("dBASE III by GDAL", lambda d: family_test.gdal_with_code_page(d)[0], None, "copy"),
    ("FoxPro 2 by python-dbf", lambda d: family_test.foxpro_by_python_dbf(d)[0],
     "--kind foxpro", True),
    ("Visual FoxPro by python-dbf", visual_foxpro_by_python_dbf, "--kind vfp", True),
    ("dBASE IV by the published layout", dbase4_table, "--kind dbase4", False),
    ("Visual FoxPro types by the published layout", visual_foxpro_table, "--kind vfp", False),
]


def dbfread_records(path):
    """dbfread's records in file order, names in capitals."""
    header = Header(path)
    memos = {f[0] for f in header.fields if is_memo(header, f)}
    reader = dbfread.DBF(path, encoding="latin-1", load=True, lowernames=False,
                         parserclass=family_test.TolerantParser, char_decode_errors="replace")
    active, deleted = iter(reader.records), iter(reader.deleted)
    # A memo that is empty and one that is not there are the same text.
    return [[(name.upper(), "" if value is None and name.upper() in memos else value)
             for name, value in next(deleted if flag[:1] == b"*" else active).items()]
            for flag in header.records]


def python_dbf_records(path):
    # The copy keeps the bytes, not GDAL's mark of their code page.
    t = dbf.Table(path, codepage="cp1252")
    t.open(dbf.READ_ONLY)
    try:
        return [list(r) for r in t], [dbf.is_deleted(r) for r in t]
    finally:
        t.close()


def gdal_rows(path, d, name):
    out = os.path.join(d, name + ".csv")
    # Bytes as stored: the copy keeps them, not their code page mark.
    subprocess.run(["ogr2ogr", "-oo", "ENCODING=", "-f", "CSV", out, path], check=True,
                   capture_output=True)
    with open(out, newline="", encoding="latin-1") as f:
        return list(csv.reader(f))


class KindsRoundTrip(unittest.TestCase):

    def test_each_kind_comes_back_as_it_was(self):
        for what, build, kind_line, python_dbf_reads in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                source = build(d)
                first = program("dumptab", "--definition", "--typed", source, "out.txt", cwd=d)
                self.assertEqual(first.returncode, 0, first.stderr)
                with open(os.path.join(d, "out.def"), encoding="latin-1", newline="") as f:
                    lines = f.read().split("\r\n")
                if kind_line:
                    self.assertEqual(lines[4], kind_line)
                else:
                    self.assertFalse([line for line in lines if line.startswith("--kind")])
                back = program("loadtab", "--typed", "out.def", "out.txt", "back.dbf", cwd=d)
                self.assertEqual(back.returncode, 0, back.stderr)
                self.assertNotIn(b"refused", back.stderr)
                copy = os.path.join(d, "back.dbf")
                theirs, ours = Header(source), Header(copy)
                self.assertEqual(ours.version, theirs.version)
                self.assertEqual(ours.descriptors(), theirs.descriptors())
                self.assertEqual(len(ours.records), len(theirs.records))
                # The deletion flag is no column of the export: every record
                # comes back, none deleted.
                for r, (mine, original) in enumerate(zip(ours.records, theirs.records)):
                    self.assertEqual(mine[:1], b" ", "deletion flag of record %d" % r)
                    for field in theirs.fields:
                        at, width = field[5], field[2]
                        if is_memo(theirs, field):
                            continue
                        stored = original[at:at + width]
                        # GDAL's NULL number, all asterisks, is no number to
                        # --typed: it comes back blank, which GDAL reads as
                        # NULL too.
                        if field[1] == "N" and stored.strip(b"*") == b"":
                            stored = b" " * width
                        # GDAL's NULL date, all zeros, likewise.
                        if field[1] == "D" and stored == b"0" * 8:
                            stored = b" " * width
                        self.assertEqual(mine[at:at + width], stored, (r, field[0]))
                    if theirs.null_flags:
                        at, width = theirs.null_flags
                        self.assertEqual(mine[at:at + width], original[at:at + width],
                                         (r, "_NullFlags"))
                # Memo texts and every other value as dbfread reads them.
                self.assertEqual(dbfread_records(copy), dbfread_records(source))
                if python_dbf_reads:
                    records, _ = python_dbf_records(copy)
                    self.assertEqual(len(records), len(theirs.records))
                if python_dbf_reads is True:
                    self.assertEqual(records, python_dbf_records(source)[0])
                # GDAL leaves deleted records out, gives memo fields' references,
                # not their texts, and reads the types of dBASE III and IV alone.
                mine, original = gdal_rows(copy, d, "copy"), gdal_rows(source, d, "source")
                self.assertEqual([name.upper() for name in mine[0]],
                                 [name.upper() for name in original[0]])
                kept = [i for i, f in enumerate(theirs.fields)
                        if f[1] in "CNFDL" and not f[4]]
                if kept:
                    mine = [row for row, record in zip(mine[1:], theirs.records)
                            if record[:1] != b"*"]
                    self.assertEqual([[row[i] for i in kept] for row in mine],
                                     [[row[i] for i in kept] for row in original[1:]])

    def test_each_kind_takes_its_own_records_again(self):
        # DUMPTAB's definition file and text appended to the table they came
        # from: the memos go into its writer's memo file, in its block size.
        for what, build, _, python_dbf_reads in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                source = build(d)
                before = dbfread_records(source)
                if python_dbf_reads is True:
                    by_python_dbf = python_dbf_records(source)[0]
                first = program("dumptab", "--definition", "--typed", source, "out.txt", cwd=d)
                self.assertEqual(first.returncode, 0, first.stderr)
                again = subprocess.run([os.path.join(BUILD, "loadtab"), "--batch", "--append",
                                        "--typed", "out.def", "out.txt", source],
                                       capture_output=True, cwd=d)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(len(Header(source).records), 2 * len(before))
                self.assertEqual(dbfread_records(source), before + before)
                if python_dbf_reads is True:
                    self.assertEqual(python_dbf_records(source)[0], by_python_dbf * 2)
                ogr = subprocess.run(["ogrinfo", "-ro", "-al", "-so", source],
                                     capture_output=True, text=True)
                self.assertIn("Feature Count: ", ogr.stdout)

    def test_the_kind_is_refused_where_it_does_not_fit(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "data.txt", b'"a","5"\r\n')
            header = b"1\r\n2\r\n3\r\n4\r\n"
            write(d, "vfp.def", header + b"--kind vfp\r\n1,C,NAME\r\n4,I,QTY\r\n")
            write(d, "db4.def", header + b"1,C,NAME\r\n4,I,QTY\r\n")
            cases = [
                (["--kind", "dbase4", "vfp.def"],
                 b"This file is for --kind vfp tables, not --kind dbase4."),
                (["--kind", "dbase4", "db4.def"],
                 b"Invalid field type: I.  It must be one of these: CNFLDM"),
                (["--kind", "dbase5", "db4.def"],
                 b"--kind needs one of dbase3, dbase4, foxpro and vfp, not \"dbase5\""),
            ]
            for args, words in cases:
                result = program("loadtab", *args, "data.txt", "t.dbf", cwd=d)
                self.assertNotEqual(result.returncode, 0, args)
                self.assertIn(words, result.stderr, args)
                self.assertFalse(os.path.exists(os.path.join(d, "t.dbf")))
            result = program("loadtab", "--typed", "vfp.def", "data.txt", "t.dbf", cwd=d)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(dbfread_records(os.path.join(d, "t.dbf")),
                             [[("NAME", "a"), ("QTY", 5)]])


class KindsEncoding(unittest.TestCase):
    """--encoding converts the text of Visual FoxPro's V and nullable C
    fields as it converts plain C fields."""

    def test_v_and_nullable_c_through_the_code_page(self):
        with tempfile.TemporaryDirectory() as d:
            write(d, "v.def", b"1\r\n2\r\n3\r\n4\r\n--kind vfp\r\n"
                              b"4,C NULL,CITY\r\n6,V,NOTE\r\n3,C,CODE\r\n")
            write(d, "v.txt", "Zürich,Genève,é\r\n,ab,x\r\n".encode())
            result = program("loadtab", "--encoding", "cp1252", "v.def", "v.txt", "v.dbf", cwd=d)
            self.assertEqual(result.returncode, 0, result.stderr)
            header = Header(os.path.join(d, "v.dbf"))
            self.assertEqual([r[1:] for r in header.records],
                             [b"Z\xfcriGen\xe8ve\xe9  \x00", b"    ab\0\0\0\x02x  \x03"])
            self.assertEqual(dbfread_records(os.path.join(d, "v.dbf"))[0][:2],
                             [("CITY", "Züri"), ("NOTE", "Genève")])


if __name__ == "__main__":
    BUILD = sys.argv[1]
    family_test.interop_test.TOOL = os.path.join(BUILD, "tests", "table_tool")
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
