"""Tables of every dBASE-family version read through the library, compared
with python3-dbfread's reading of the same files; and the library's own
memo tables read by python3-dbfread, python3-dbf, dbview and GDAL.

    family_test.py TABLE_TOOL TestClass

The tables come from independent writers where one exists (python3-dbf:
dBASE III, FoxPro and Visual FoxPro with memos; GDAL: dBASE III with a code
page) and are built byte by byte from the published layouts where none
does (dBASE IV and 7, FoxBASE, the binary Visual FoxPro types, _NullFlags).
"""

import datetime
import decimal
import json
import os
import shutil
import struct
import sys
import tempfile
import unittest

import dbf
import dbfread

import interop_test
from interop_test import HERE, run


def texts(path):
    return json.loads(run(interop_test.TOOL, "text", path).decode("ascii"))


# --- Byte-by-byte builders -------------------------------------------------

class F:
    """A field: name, type, width, decimals, Visual FoxPro flags."""

    def __init__(self, name, type, width, decimals=0, flags=0):
        self.name, self.type, self.width, self.decimals, self.flags = (
            name, type, width, decimals, flags)


def descriptor32(field, offset):
    # A C field wider than 255: the decimals byte holds the width's high byte.
    width, decimals = field.width & 0xFF, field.decimals + (field.width >> 8)
    return struct.pack("<11scIBBB13x", field.name.encode("latin-1"), field.type.encode(),
                       offset, width, decimals, field.flags)


def descriptor48(field):
    return struct.pack("<32scBB13x", field.name.encode("latin-1"), field.type.encode(),
                       field.width, field.decimals)


def table(version, fields, records, dbase7=False, terminator=b"\r", backlink=False,
          header_extra=b"", record_extra=0, flags=0, count=None, codepage=0):
    """records: (flag, [field bytes]) in field order."""
    record_length = 1 + sum(f.width for f in fields) + record_extra
    descriptors, offset = b"", 1
    for f in fields:
        descriptors += descriptor48(f) if dbase7 else descriptor32(f, offset)
        offset += f.width
    body = descriptors + terminator + (b"\0" * 263 if backlink else b"") + header_extra
    head_size = 68 if dbase7 else 32
    header_length = head_size + len(body)
    head = struct.pack("<BBBBIHH16xBBH", version, 124, 5, 17,
                       len(records) if count is None else count, header_length,
                       record_length, flags, codepage, 0)
    if dbase7:
        head += b"DBWINUS0".ljust(32, b"\0") + b"\0" * 4
    data = b""
    for flag, values in records:
        record = flag.encode() + b"".join(values)
        assert len(record) == record_length - record_extra, (record, record_length)
        data += record + b"#" * record_extra
    return head + body + data + b"\x1a"


def dbt3(memos):
    """A dBASE III memo file; gives the bytes and each memo's block."""
    data, blocks = bytearray(512), []
    for memo in memos:
        blocks.append(len(data) // 512)
        data += memo + b"\x1a\x1a"
        data += b"\0" * (-len(data) % 512)
    data[0:4] = struct.pack("<I", len(data) // 512)
    return bytes(data), blocks


def dbt4(memos, block_size=512):
    data, blocks = bytearray(block_size), []
    for memo in memos:
        blocks.append(len(data) // block_size)
        data += b"\xff\xff\x08\x00" + struct.pack("<I", len(memo) + 8) + memo
        data += b"\0" * (-len(data) % block_size)
    data[0:4] = struct.pack("<I", len(data) // block_size)
    data[20:22] = struct.pack("<H", block_size)
    return bytes(data), blocks


def fpt(memos, block_size=64):
    """memos: (type, bytes); the header takes 512 bytes."""
    data, blocks = bytearray(512), []
    for kind, memo in memos:
        blocks.append(len(data) // block_size)
        data += struct.pack(">II", kind, len(memo)) + memo
        data += b"\0" * (-len(data) % block_size)
    data[0:4] = struct.pack(">I", len(data) // block_size)
    data[6:8] = struct.pack(">H", block_size)
    return bytes(data), blocks


def text(value, width):
    return value.encode("latin-1").ljust(width)[:width]


def ref10(block):
    return b"%10d" % block if block else b" " * 10


def i32(value):
    return struct.pack("<i", value)


def dbase7_long(value):
    return struct.pack(">I", (value + (1 << 31)) & 0xFFFFFFFF)


def dbase7_double(value):
    """dBASE 7's O: big-endian, the sign bit set for a positive value, every
    bit inverted for a negative one."""
    bits = struct.unpack(">Q", struct.pack(">d", value))[0]
    return struct.pack(">Q", bits ^ (1 << 63) if bits >> 63 == 0 else ~bits & (2 ** 64 - 1))


def dbase7_stamp(when):
    """dBASE 7's @: a big-endian double of milliseconds, 0001-01-01 at 86,400,000."""
    ms = (when - datetime.datetime(1, 1, 1)) // datetime.timedelta(milliseconds=1) + 86400000
    return struct.pack(">d", ms)


def julian(when):
    day = when.toordinal() + 1721425
    ms = ((when.hour * 60 + when.minute) * 60 + when.second) * 1000
    return struct.pack("<II", day, ms)


def write(directory, name, data):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)
    return os.path.join(directory, name)


# --- The fixtures ----------------------------------------------------------

DBFREAD_FAILS = "dbfread cannot read this table"

# Each builds its files in a directory and gives the table's path and, where
# dbfread cannot read a field type as the published layout has it, the
# expected texts of those fields by record: {field name: [text, ...]}.

MEMOS = [b"a memo", b"second memo\r\nwith two lines", b"x" * 1500]


def python_dbf(directory, name, dbf_type, field_specs, rows, deleted=(1,), nulls=False):
    path = os.path.join(directory, name)
    table = dbf.Table(path, field_specs, dbf_type=dbf_type, codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    for i in deleted:
        dbf.delete(table[i])
    table.close()
    return path, {}


def dbase3_by_python_dbf(d):
    return python_dbf(d, "db3.dbf", "db3", "NAME C(10); AMT N(8,2); PAID L; DUE D; NOTES M", [
        ("SMITH", 12.5, True, dbf.Date(1992, 3, 15), MEMOS[0].decode()),
        ("JONES, J", -3.25, False, None, ""),
        ('O"NEIL', 0, None, dbf.Date(2024, 2, 29), MEMOS[2].decode()),
    ])


def foxpro_by_python_dbf(d):
    return python_dbf(d, "fox.dbf", "fp", "NAME C(10); AMT N(8,2); RATE F(10,3); DUE D; NOTES M", [
        ("SMITH", 12.5, 1.125, dbf.Date(1992, 3, 15), MEMOS[1].decode()),
        ("JONES", -3.25, -2.5, None, ""),
        ("BROWN", 7, 0, dbf.Date(2000, 1, 1), MEMOS[2].decode()),
    ])


def visual_foxpro_by_python_dbf(d):
    # Every field nullable, so that python-dbf's bit numbering (by field
    # position) and Visual FoxPro's (by nullable field) agree.
    return python_dbf(
        d, "vfp.dbf", "vfp",
        "NAME C(10) NULL; COUNT I NULL; PRICE Y NULL; RATIO B NULL; AT T NULL; NOTES M NULL", [
            ("SMITH", 42, decimal.Decimal("12.5"), 0.25, datetime.datetime(1992, 3, 15, 13, 45, 30),
             MEMOS[1].decode()),
            ("JONES", -7, decimal.Decimal("-3.2512"), -1e300, datetime.datetime(2024, 2, 29, 0, 0, 1),
             ""),
            (None, None, None, None, None, None),
        ])


def clipper_wide_by_python_dbf(d):
    """python3-dbf's Clipper tables: version 0x03 with a C field of 300, its
    width's high byte in the decimals byte."""
    return python_dbf(d, "clipper.dbf", "clp", "NAME C(10); NOTE C(300); QTY N(5,0)", [
        ("SMITH", "x" * 280 + " and the end", 12),
        ("JONES", "short", -3),
        ("BROWN", "", 0),
    ])


def gdal_with_code_page(d):
    source = os.path.join(HERE, "fixtures", "cities.csv")
    shutil.copy(source, d)
    shutil.copy(source + "t", d)
    path = os.path.join(d, "cities.dbf")
    run("ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=CP1252", path,
        os.path.join(d, "cities.csv"))
    return path, {}


def gdal_gis(d):
    """GDAL's own widths: a Real as N 24.15, an Integer64 as N 18, and NULL
    numbers written as asterisks."""
    path = os.path.join(d, "gis.dbf")
    with open(os.path.join(d, "gis.csv"), "w") as f:
        f.write("name,area,pop\nParis,105.4,2148000\nnowhere,,7\ntiny,1e-07,\n")
    with open(os.path.join(d, "gis.csvt"), "w") as f:
        f.write('"String(8)","Real","Integer64"\n')
    run("ogr2ogr", "-f", "ESRI Shapefile", path, os.path.join(d, "gis.csv"))
    return path, {}


def gdal_many_fields(d):
    """A table of 168 fields, as wide as Natural Earth's countries: more than
    dBASE III opens, as GDAL writes them (version 0x03)."""
    path = os.path.join(d, "wide168.dbf")
    columns = 168
    with open(os.path.join(d, "wide168.csv"), "w") as f:
        f.write(",".join("C%d" % i for i in range(columns)) + "\n")
        for r in range(3):
            f.write(",".join("%d.%d" % (r, i) if i % 3 == 0 else "r%dc%d" % (r, i)
                             for i in range(columns)) + "\n")
    with open(os.path.join(d, "wide168.csvt"), "w") as f:
        f.write(",".join('"Real(12.3)"' if i % 3 == 0 else '"String(7)"'
                         for i in range(columns)) + "\n")
    run("ogr2ogr", "-f", "ESRI Shapefile", path, os.path.join(d, "wide168.csv"))
    return path, {}


def dbase4(d):
    memo, blocks = dbt4(MEMOS[:2] + [b"\x00\x01\xfe\xff binary"], block_size=1024)
    write(d, "db4.dbt", memo)
    fields = [F("NAME", "C", 8), F("AMT", "N", 8, 2), F("RATE", "F", 10, 3), F("DUE", "D", 8),
              F("NOTES", "M", 10), F("BLOB", "B", 10)]
    rows = [(" ", [text("SMITH", 8), b"   12.50", b"     1.125", b"19920315", ref10(blocks[0]),
                   ref10(blocks[2])]),
            ("*", [text("JONES", 8), b"   -3.25", b"    -2.500", b"        ", ref10(blocks[1]),
                   ref10(0)])]
    path = write(d, "db4.dbf", table(0x8B, fields, rows))
    # dbfread takes 512-byte blocks and the length without its header.
    return path, {"NOTES": [MEMOS[0].decode(), MEMOS[1].decode()],
                  "BLOB": ["0001FEFF2062696E617279", ""]}


def dbase4_sql(d):
    fields = [F("CODE", "C", 4), F("QTY", "N", 5)]
    rows = [(" ", [b"A001", b"   17"]), (" ", [b"B002", b"  -01"])]
    return write(d, "sql.dbf", table(0x43, fields, rows)), {}


def dbase7(d, version=0x04):
    memo, blocks = dbt4([MEMOS[1]])
    write(d, "db7.dbt", memo)
    fields = [F("CUSTOMER_NAME_LONGER_THAN_TEN", "C", 12), F("ID", "+", 4), F("QTY", "I", 4),
              F("PRICE", "O", 8), F("STAMP", "@", 8), F("NOTES", "M", 10)]
    stamp = datetime.datetime(1999, 12, 31, 23, 59, 58)
    rows = [(" ", [text("SMITH", 12), dbase7_long(1), dbase7_long(-5), dbase7_double(12.5),
                   dbase7_stamp(stamp), ref10(blocks[0])]),
            (" ", [text("JONES", 12), dbase7_long(2), dbase7_long(2 ** 31 - 1),
                   dbase7_double(-0.1), b"\0" * 8, ref10(0)])]
    path = write(d, "db7.dbf", table(version, fields, rows, dbase7=True))
    # dbfread reads neither 48-byte descriptors nor dBASE 7's integers.
    return path, {DBFREAD_FAILS: True, "CUSTOMER_NAME_LONGER_THAN_TEN": ["SMITH       ", "JONES       "],
                  "ID": ["1", "2"], "QTY": ["-5", "2147483647"], "PRICE": ["12.5", "-0.1"],
                  "STAMP": ["1999-12-31 23:59:58", ""], "NOTES": [MEMOS[1].decode(), ""]}


def foxbase(d):
    memo, blocks = dbt3([MEMOS[0]])
    write(d, "foxbase.dbt", memo)
    fields = [F("NAME", "C", 6), F("NOTES", "M", 10)]
    rows = [(" ", [text("SMITH", 6), ref10(blocks[0])]), ("*", [text("JONES", 6), ref10(0)])]
    # FoxBASE's memo blocks are dBASE III's; the version byte decides the reader.
    return write(d, "foxbase.dbf", table(0xFB, fields, rows)), {
        "NOTES": [MEMOS[0].decode(), ""]}


def visual_foxpro_types(d):
    memo, blocks = fpt([(1, MEMOS[0]), (2, b"\x01\x02OLE"), (0, b"\x89PNG"), (1, b"blob")])
    write(d, "VFPTYPES.FPT", memo)
    fields = [F("NAME", "V", 10, flags=0x02), F("RAW", "Q", 6), F("QTY", "I", 4, flags=0x0C),
              F("PRICE", "Y", 8), F("RATIO", "B", 8, 2), F("AT", "T", 8), F("NOTES", "M", 4),
              F("OLE", "G", 4), F("PIC", "P", 4), F("BLOB", "W", 4),
              F("_NullFlags", "0", 1, flags=0x05)]
    at = datetime.datetime(2024, 2, 29, 12, 0, 0)
    # Bits: NAME length 0, NAME null 1, RAW length 2.
    rows = [(" ", [b"SMITH\0\0\0\0\x05", b"\xde\xad\0\0\0\x02", i32(1), struct.pack("<q", 125000),
                   struct.pack("<d", 0.5), julian(at), i32(blocks[0]), i32(blocks[1]),
                   i32(blocks[2]), i32(blocks[3]), b"\x05"]),
            (" ", [b"FULLWIDTH!", b"abcdef", i32(-2), struct.pack("<q", -32512),
                   struct.pack("<d", -1.5), b" " * 8, i32(0), i32(0), i32(0), i32(0), b"\x00"]),
            ("*", [b"\0" * 10, b"\0" * 6, i32(3), struct.pack("<q", 0), struct.pack("<d", 0),
                   b"\0" * 8, i32(0), i32(0), i32(0), i32(0), b"\x02"])]
    path = write(d, "VFPTYPES.DBF", table(0x32, fields, rows, backlink=True, flags=0x02))
    # dbfread reads neither Q nor the length and NULL bits of _NullFlags.
    return path, {"NAME": ["SMITH", "FULLWIDTH!", ""], "RAW": ["DEAD", "616263646566", "000000000000"]}


def quirks(d):
    """0x0A as the terminator, bytes after the names' NUL, a header longer
    than its descriptors, records longer than their fields."""
    fields = [F("A\0junk", "C", 3), F("B", "N", 4)]
    rows = [(" ", [b"abc", b"  12"]), ("*", [b"de ", b"  -1"])]
    return write(d, "quirks.dbf", table(0x30, fields, rows, terminator=b"\n",
                                        header_extra=b"\0" * 300, record_extra=5)), {}


def no_terminator(d):
    fields = [F("A", "C", 3), F("B", "L", 1)]
    rows = [(" ", [b"xyz", b"T"]), (" ", [b"   ", b"?"])]
    # dbfread reads on into the records for the terminator.
    return write(d, "noterm.dbf", table(0x04, fields, rows, terminator=b"")), {
        "A": ["xyz", "   "], "B": ["T", "?"], DBFREAD_FAILS: True}


def many_fields(d):
    fields = [F("F%d" % i, "C", 2) for i in range(1024)]
    rows = [(" ", [b"%02d" % (i % 100) for i in range(1024)])]
    return write(d, "wide.dbf", table(0xF5, fields, rows)), {}


def dbase3_memo_missing(d):
    fields = [F("NAME", "C", 4), F("NOTES", "M", 10)]
    rows = [(" ", [b"ABCD", b"         1"])]
    return write(d, "nomemo.dbf", table(0x83, fields, rows)), {"NOTES": ["         1"]}


def foxpro_wide_character(d):
    """FoxPro 2's NOTE of C 300: the record length adds up only with the
    decimals byte as the width's high byte, as dbfread reads it."""
    fields = [F("NAME", "C", 6), F("NOTE", "C", 300), F("QTY", "N", 4)]
    rows = [(" ", [text("SMITH", 6), text("x" * 290 + " the end", 300), b"  12"]),
            ("*", [text("JONES", 6), text("short", 300), b"  -3"])]
    return write(d, "widec.dbf", table(0xF5, fields, rows)), {}


def dbase3_other_types(d):
    """Version 0x03 with F and the types of Harbour and Visual FoxPro, in
    their little-endian layouts, as dbfread reads them."""
    fields = [F("NAME", "C", 5), F("RATE", "F", 8, 3), F("ID", "+", 4), F("AT", "@", 8),
              F("WHEN", "T", 8), F("QTY", "I", 4), F("RAW", "Q", 4), F("CASH", "Y", 8)]
    at = datetime.datetime(2024, 2, 29, 23, 0, 0)
    rows = [(" ", [b"SMITH", b"   1.125", i32(1), julian(at), julian(datetime.datetime(1999, 1, 1)),
                   i32(-5), b"\xde\xad\xbe\xef", struct.pack("<q", 125000)]),
            ("*", [b"JONES", b"  -2.500", i32(2), b"\0" * 8, b" " * 8, i32(2 ** 31 - 1),
                   b"\0\0\0\0", struct.pack("<q", -32512)])]
    return write(d, "db3types.dbf", table(0x03, fields, rows)), {}


def dbase3_terminators(d, terminator):
    fields = [F("A", "C", 3), F("B", "N", 4, 1)]
    rows = [(" ", [b"xyz", b" 1.5"]), (" ", [b"   ", b"-2.0"])]
    path = write(d, "term.dbf", table(0x03, fields, rows, terminator=terminator))
    if terminator == b"\n":
        return path, {}
    # dbfread reads on for a terminator of 0x0D or 0x0A.
    return path, {"A": ["xyz", "   "], "B": [" 1.5", "-2.0"], DBFREAD_FAILS: True}


def dbase3_f_fields(d, record_extra=0):
    """F fields (shapefiles, dBASE IV and V writers) under 0x03; records
    longer than their fields with record_extra (dbfread reads the next
    record from the bytes after the fields)."""
    fields = [F("NAME", "C", 6), F("RATE", "F", 10, 4), F("QTY", "N", 5)]
    rows = [(" ", [text("SMITH", 6), b"    1.1250", b"   12"]),
            (" ", [text("JONES", 6), b"   -0.0001", b"  -40"])]
    return write(d, "f3.dbf", table(0x03, fields, rows, record_extra=record_extra)), {}


def visual_foxpro_double_o(d):
    """O, dBASE 7's type, in a Visual FoxPro table: the little-endian double
    of Visual FoxPro's B, as dbfread reads O."""
    fields = [F("NAME", "C", 5), F("RATIO", "O", 8)]
    rows = [(" ", [b"SMITH", struct.pack("<d", 12.5)]), (" ", [b"JONES", struct.pack("<d", -1e-7)])]
    return write(d, "vfpo.dbf", table(0x30, fields, rows, backlink=True)), {}


def foxpro_row_version_and_unknown(d):
    """^ (a 64-bit row version) in a FoxPro 2 table, and a letter no layout
    describes, exported as its stored bytes; dbfread knows neither."""
    fields = [F("NAME", "C", 5), F("VERSION", "^", 8), F("ODD", "7", 4)]
    rows = [(" ", [b"SMITH", struct.pack("<q", 42), b"ab\0 "]),
            (" ", [b"JONES", struct.pack("<q", 2 ** 40), b"    "])]
    return write(d, "rowver.dbf", table(0xF5, fields, rows)), {
        "VERSION": ["42", str(2 ** 40)], "ODD": ["ab\0 ", "    "], DBFREAD_FAILS: True}


def dbase7_published_values(d):
    """The values other readers publish for their dBASE 7 test tables:
    dBaseVII_double.dbf's record 1 is -199.99, dBaseVII_ts.dbf's first
    record not deleted 1900-01-01 00:00:00, dBaseVII.dbf's record 3 has
    2020-02-20 20:20:20; built here from the published layout."""
    fields = [F("DOUBLE", "O", 8), F("STAMP", "@", 8)]
    rows = [("*", [dbase7_double(-199.99), dbase7_stamp(datetime.datetime(1899, 12, 31, 12))]),
            (" ", [dbase7_double(1e300), dbase7_stamp(datetime.datetime(1900, 1, 1))]),
            (" ", [dbase7_double(0.0), dbase7_stamp(datetime.datetime(2020, 2, 20, 20, 20, 20))])]
    return write(d, "db7pub.dbf", table(0x04, fields, rows, dbase7=True)), {
        DBFREAD_FAILS: True, "DOUBLE": ["-199.99", "1e+300", "0"],
        "STAMP": ["1899-12-31 12:00:00", "1900-01-01 00:00:00", "2020-02-20 20:20:20"]}


def gdal_many_fields(d):
    """168 fields, as Natural Earth's countries table has, by GDAL: a
    version 0x03 header of 5,409 bytes; one of them N 24.15."""
    names = ["F%03d" % i for i in range(168)]
    with open(os.path.join(d, "wide.csv"), "w") as f:
        f.write(",".join(names) + "\n")
        for r in range(3):
            f.write(",".join(["%.15f" % (r + 1 / 7)] + ["v%d_%d" % (r, i) for i in range(1, 168)])
                    + "\n")
    with open(os.path.join(d, "wide.csvt"), "w") as f:
        f.write(",".join(['"Real(24.15)"'] + ['"String(8)"'] * 167) + "\n")
    path = os.path.join(d, "wide.dbf")
    run("ogr2ogr", "-f", "ESRI Shapefile", path, os.path.join(d, "wide.csv"))
    with open(path, "rb") as f:
        head = f.read(32)
    assert head[0] == 0x03 and struct.unpack("<H", head[8:10])[0] == 32 + 168 * 32 + 1
    return path, {}


CASES = [
    ("dBASE III by python-dbf", dbase3_by_python_dbf, 3, 1),
    ("FoxPro 2 by python-dbf", foxpro_by_python_dbf, 12, 1),
    ("Visual FoxPro by python-dbf", visual_foxpro_by_python_dbf, 13, 1),
    ("dBASE III by GDAL with a code page", gdal_with_code_page, 3, 0),
    ("dBASE III by GDAL: N 24.15 and NULL numbers", gdal_gis, 3, 0),
    ("dBASE III by GDAL with 168 fields", gdal_many_fields, 3, 0),
    ("dBASE IV with a memo file", dbase4, 4, 1),
    ("dBASE IV SQL table", dbase4_sql, 4, 0),
    ("dBASE 7", dbase7, 7, 1),
    ("dBASE 7 marked with a memo", lambda d: dbase7(d, 0x8C), 7, 1),
    ("FoxBASE", foxbase, 11, 1),
    ("Visual FoxPro binary types", visual_foxpro_types, 13, 1),
    ("Visual FoxPro header quirks", quirks, 13, 0),
    ("dBASE IV without a terminator", no_terminator, 4, 0),
    ("FoxPro with 1,024 fields", many_fields, 12, 0),
    ("dBASE III with its memo file missing", dbase3_memo_missing, 3, 2),
    ("FoxPro 2 with a C field of 300", foxpro_wide_character, 12, 0),
    ("Clipper's C field of 300 by python-dbf", clipper_wide_by_python_dbf, 3, 0),
    ("dBASE III with F, Harbour and Visual FoxPro types", dbase3_other_types, 3, 0),
    ("dBASE III with 0x0A as its terminator", lambda d: dbase3_terminators(d, b"\n"), 3, 0),
    ("dBASE III with 0x00 as its terminator", lambda d: dbase3_terminators(d, b"\0"), 3, 0),
    ("dBASE III without a terminator", lambda d: dbase3_terminators(d, b""), 3, 0),
    ("dBASE III with F fields", dbase3_f_fields, 3, 0),
    ("Visual FoxPro with an O field", visual_foxpro_double_o, 13, 0),
    ("FoxPro 2 with ^ and an unknown letter", foxpro_row_version_and_unknown, 12, 0),
    ("dBASE 7, the published values", dbase7_published_values, 7, 0),
    ("dBASE III with 168 fields by GDAL", gdal_many_fields, 3, 0),
]


# --- dbfread's values in the library's text forms --------------------------

def as_text(value, field_type):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, datetime.datetime):
        return (value + datetime.timedelta(microseconds=500000)).strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(value, datetime.date):
        return value.strftime("%Y%m%d")
    if isinstance(value, bytes):
        return value.hex().upper()
    return value


def ours_as_dbfread(text, field_type):
    """Our text put in the form as_text gives dbfread's value."""
    if field_type in "NF":
        # dbfread, as some writers pad with asterisks.
        text = text.strip().strip("*")
        return "" if not text else float(text)
    if field_type == "L":
        return {"T": "T", "t": "T", "Y": "T", "y": "T", "F": "F", "f": "F", "N": "F", "n": "F"}.get(
            text, "")
    if field_type in "IO+B" and text != "":
        try:
            return float(text)
        except ValueError:
            return text  # a binary memo of dBASE IV or 7
    if field_type in "IO+":
        return ""
    if field_type == "Y":
        return "" if text == "" else decimal.Decimal(text)
    if field_type == "D" and text.strip(" 0") == "":
        return ""
    if field_type in "CDV":
        return text.rstrip(" \0")
    return text


def normal(value, field_type):
    value = as_text(value, field_type)
    if field_type in "NFIO+B" and value != "" and not isinstance(value, str):
        return float(value)
    if field_type == "Y" and value != "":
        return decimal.Decimal(value)
    return value


class FamilyTablesRead(unittest.TestCase):
    """Each version and type read through the library, against dbfread."""

    def test_every_version_against_dbfread(self):
        for what, build, kind, memo_state in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                path, expected = build(d)
                got = texts(path)
                self.assertNotIn("error", got, got)
                self.assertEqual(got["kind"], kind)
                self.assertEqual(got["memo_state"], memo_state)
                self.assertEqual(got["read_error"], 0)
                names = [f[0] for f in got["fields"]]
                types = {f[0]: f[1] for f in got["fields"]}
                ours = [dict(zip(names, r[1:])) for r in got["records"]]
                for name, values in expected.items():
                    if name != DBFREAD_FAILS:
                        self.assertEqual([r[name] for r in ours], values, name)
                if DBFREAD_FAILS in expected:
                    self.assertEqual(got["count"], len(next(v for k, v in expected.items()
                                                            if k != DBFREAD_FAILS)))
                    continue
                reader = dbfread.DBF(path, encoding="latin-1", load=True, lowernames=False,
                                     ignore_missing_memofile=True,
                                     parserclass=TolerantParser)
                self.assertEqual(got["count"], reader.header.numrecords)
                active = [r for r, rec in zip(ours, got["records"]) if rec[0] != "*"]
                deleted = [r for r, rec in zip(ours, got["records"]) if rec[0] == "*"]
                for mine, theirs in ((active, reader.records), (deleted, reader.deleted)):
                    self.assertEqual(len(mine), len(theirs))
                    for ours_record, their_record in zip(mine, theirs):
                        for name in names:
                            if name in expected:
                                continue
                            self.assertEqual(
                                ours_as_dbfread(ours_record[name], types[name]),
                                normal(their_record[name], types[name]), (what, name))


class TolerantParser(dbfread.FieldParser):
    """dbfread's parser with Q taken as raw bytes and W as a binary memo (it
    has no parser for either)."""

    def parseQ(self, field, data):
        return data

    def parseW(self, field, data):
        memo = self.get_memo(self._parse_memo_index(data))
        return None if memo is None else bytes(memo)


class MemoTablesWritten(unittest.TestCase):
    """A table with an M field made through the library, read by others."""

    ROWS = [("SMITH", "a memo"), ("JONES", ""), ("BROWN", "line one\r\nline two, " + "x" * 700)]

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tablelib-memo-")
        self.path = os.path.join(self.dir, "notes.dbf")
        lines = ["field NAME C 8 0", "field NOTES M 10 0"]
        for name, memo in self.ROWS:
            words = ["20", "NAME", name.ljust(8).encode().hex()]
            if memo:
                words += ["NOTES", memo.encode().hex()]
            lines.append("row " + " ".join(words))
        run(interop_test.TOOL, "make", self.path, stdin=("\n".join(lines) + "\n").encode("ascii"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_memo_file_beside_the_table(self):
        self.assertTrue(os.path.exists(os.path.join(self.dir, "notes.dbt")))
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(1), b"\x83")
        got = texts(self.path)
        self.assertEqual([r[2] for r in got["records"]], [m for _, m in self.ROWS])

    def test_dbfread(self):
        records = list(dbfread.DBF(self.path, encoding="latin-1"))
        self.assertEqual([r["NOTES"] or "" for r in records], [m for _, m in self.ROWS])

    def test_python_dbf(self):
        table = dbf.Table(self.path)
        table.open(dbf.READ_ONLY)
        self.assertEqual([r.notes.rstrip() for r in table], [m for _, m in self.ROWS])
        table.close()

    # dbview and GDAL's shapefile driver read no memo files: they open the
    # table and show each memo field's block number.
    def test_dbview(self):
        out = run("dbview", "-b", "-t", "-d|", self.path).decode("latin-1")
        self.assertEqual(out.splitlines(), ["SMITH|1|", "JONES||", "BROWN|2|"])

    def test_gdal(self):
        out = run("ogr2ogr", "-f", "CSV", "/vsistdout/", self.path).decode("latin-1")
        self.assertEqual(out.splitlines(), ["NAME,NOTES", 'SMITH,"1"', "JONES,", 'BROWN,"2"'])


if __name__ == "__main__":
    interop_test.TOOL = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
