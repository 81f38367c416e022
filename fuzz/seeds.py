#!/usr/bin/env python3
"""Writes the seed corpora of the LOADTAB, DUMPTAB, editor and table library fuzz targets
into DIRECTORY/<target>/ (default: fuzz/corpus): the inputs the unit tests
use, in each target's input format. The files are named by their content.

Usage: seeds.py [DIRECTORY]
"""

import hashlib
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

HEADER = (b"Definition file for: X.TXT.  Use with LOADTAB to create dBase files.\r\n"
          b"Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining\r\n"
          b"each field.  Each line MUST have 3 parts (separated by 2 commas):  the\r\n"
          b"field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address \r\n")

FIELD_LINES = [
    b"30, C, Address", b"30     ,C,    ADDRESS", b"10,c,name", b"1,L,Active", b"10.5,C,A",
    b"11.5,C,A", b"1e1,N,A", b"2D1,N,A", b"12abc,C,A", b"254.5,C,A", b"254.6,C,A", b"0,C,A",
    b"255,C,A", b"WORD,C,A", b"-2,C,A", b"-1,Q,whatever", b"-1,,", b"10,C,ABCDEFGHIJKL",
    b"10,C,", b"1,C,Deleted Fl", b"10,C,NAME,X", b"10 C NAME", b",C,NAME", b"10,,NAME",
    b"10,X,NAME", b"10,CC,NAME", b"10,\"C\",NAME", b"  \x00 8 , D , SINCE \x00 ",
]

ITEMS = [
    b"", b"\x1a", b"a,b,c", b"a,b\r\nc,d\r\n", b"a\rb\nc", b"a\n\rb", b"\r\n\r\n", b"   \r\nx",
    b"  a  ,b", b"\tx\t,y", b"a,   ", b"a,b,", b"\"x, y\",z", b"\"two\r\nlines\",z",
    b"\"  padded  \"  , next", b"  \"   42\"\r\n", b"\"\",x", b"\"a\"\"b\",c", b"\"\"\"\"",
    b"\"ab\"cd,e", b"\"ab\"  \r\nc", b"a,\"unterminated", b"a,b\x1a,c", b"a,\"in\x1aside\",c",
    b"\xe9t\xe9,\xff", b"x\"y,z",
]

# Quotation marks not closed on their line, for one record per line.
LINE_ITEMS = [b"a,\"open\nb,c\n", b"\"x\r\ny\r\n", b"\"a\n\"b\r\n\"c", b"\"a\"\"b\nc,\"d\"\n"]

# Editor keys as the fuzz target numbers them (its Keys table).
ENTER, ESC, TAB, BS, CTRL_A, CTRL_D = 0, 1, 2, 3, 4, 5
F2, UP, DOWN, PGDN, DEL, CTRL_HOME = 10, 14, 19, 20, 22, 25
DIGIT_0, DIGIT_1, DIGIT_5, DIGIT_9 = 27, 28, 30, 31
LETTER_N, LETTER_Y = 38, 48


def write(directory, target, data):
    path = os.path.join(directory, target)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def definitions(directory):
    with open(os.path.join(ROOT, "examples", "customer.def"), "rb") as f:
        write(directory, "definition_fuzz", f.read())
    for line in FIELD_LINES:
        write(directory, "definition_fuzz", HEADER + line + b"\r\n")
    many = HEADER + b"".join(b"%d, C, F%d\r\n" % (i, i) for i in range(1, 27))
    write(directory, "definition_fuzz", many)
    write(directory, "definition_fuzz", HEADER + b"10,C,A\r\n\r\n" * 13)
    write(directory, "definition_fuzz", HEADER.replace(b"\r\n", b"\n") + b"10,C,A\n")
    write(directory, "definition_fuzz", HEADER + b"10,C,A\x1a20,C,B\r\n")
    write(directory, "definition_fuzz", HEADER[:40])


def imports(directory):
    layouts = [bytes([1, 10]), bytes([3, 10, 0, 5]), bytes([2, 1, 254]), bytes([5, 0, 0, 3, 8, 1])]
    for layout in layouts:
        for i, items in enumerate(ITEMS):
            block = 3 * (i % 2)
            write(directory, "import_fuzz", bytes([block, layout[0] - 1]) + layout[1:] + items)
    # One record per line: byte 1 from 128 on, 150 the first of them that
    # counts the columns from one.
    for layout in layouts[:2]:
        for i, items in enumerate(ITEMS + LINE_ITEMS):
            block = 3 * (i % 2)
            write(directory, "import_fuzz", bytes([block, 150 + layout[0] - 1]) + layout[1:] + items)
    with open(os.path.join(ROOT, "examples", "customer.txt"), "rb") as f:
        customers = f.read()
    write(directory, "import_fuzz", bytes([7, 5, 6, 30, 20, 8, 1, 10]) + customers)


def table(fields, records, count=None, version=3, cut=0):
    """A dBASE III table: fields as (name, type, width, decimals)."""
    length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    head = struct.pack("<BBBBIHH20x", version, 124, 1, 2,
                       len(records) if count is None else count, header_length, length)
    for name, kind, width, decimals in fields:
        head += struct.pack("<11sc4xBB14x", name, kind, width, decimals)
    body = b"".join(r.ljust(length, b" ")[:length] for r in records)
    data = head + b"\r" + body + b"\x1a"
    return data[:len(data) - cut] if cut else data


def dbase2():
    head = struct.pack("<BHBBBH", 2, 2, 1, 2, 99, 11)
    head += struct.pack("<11scBHB", b"NAME", b"C", 10, 0, 0)
    head = head.ljust(521, b"\r")
    return head + b" ALPHA     " + b"*BETA      " + b"\x1a"


def tables(directory):
    fields = [(b"NAME", b"C", 10, 0), (b"QTY", b"N", 5, 2), (b"SINCE", b"D", 8, 0),
              (b"OK", b"L", 1, 0), (b"NOTES", b"M", 10, 0)]
    records = [b" ALPHA      1.50199203151         1", b"*BE\"TA, x  -2.0 19991231F",
               b" \x00\x00\x00        "]
    samples = [
        table(fields, records), table(fields, records, version=0x83), table(fields, []),
        table(fields, records, count=0), table(fields, records, count=9),
        table(fields, records, cut=7), table([(b"A", b"C", 1, 0)], [b" x", b" y"]),
        table([(b"A", b"C", 0, 0), (b"B", b"C", 3, 0)], [b" abc"]), dbase2(),
        table([(b"DUP", b"C", 2, 0), (b"dup", b"C", 2, 0)], [b" aabb"]),
    ]
    with open(os.path.join(ROOT, "tests", "interop", "fixtures", "cities.dbf"), "rb") as f:
        samples.append(f.read())
    for data in samples:
        for prefix in (0x00, 0x40, 0x01):
            write(directory, "dumptab_fuzz", bytes([prefix]) + data)


def later_table(version, fields, records, dbase7=False, terminator=b"\r", extra=b"",
                record_extra=0):
    """A table of any version but dBASE II: fields as (name, type, width,
    flags), a C field wider than 255 with the high byte in the decimals
    byte; 48-byte descriptors for dBASE 7."""
    length = 1 + sum(f[2] for f in fields) + record_extra
    body = b""
    for name, kind, width, flags in fields:
        if dbase7:
            body += struct.pack("<32scBB13x", name, kind, width, 0)
        else:
            body += struct.pack("<11sc4xBBB13x", name, kind, width & 0xFF, width >> 8, flags)
    body += terminator + extra
    size = 68 if dbase7 else 32
    head = struct.pack("<BBBBIHH20x", version, 124, 1, 2, len(records), size + len(body), length)
    if dbase7:
        head += b"\0" * 36
    return head + body + b"".join(r.ljust(length, b" ")[:length] for r in records) + b"\x1a"


def library_tables(directory):
    """Seeds of the table library's target: the versions only read and their
    memo files, after the "\\x1AMEMO" mark; DUMPTAB's target gets the tables."""
    dbt3 = b"\x03" + b"\0" * 511 + b"a memo\x1a\x1a".ljust(512, b"\0")
    dbt4 = b"\x02" + b"\0" * 511 + (b"\xff\xff\x08\x00\x0e\0\0\0dbase4").ljust(512, b"\0")
    fpt = b"\0\0\0\x09\0\0\0\x40" + b"\0" * 504 + b"\0\0\0\x01\0\0\0\x03fox".ljust(64, b"\0")
    ref = b"         1"
    samples = [
        later_table(0x04, [(b"A", b"C", 3, 0), (b"F", b"F", 6, 0)], [b" abc  1.25"]),
        later_table(0x8B, [(b"NOTES", b"M", 10, 0), (b"BIN", b"B", 10, 0)], [b" " + ref + ref])
        + b"\x1aMEMO" + dbt4,
        later_table(0x83, [(b"NOTES", b"M", 10, 0)], [b" " + ref]) + b"\x1aMEMO" + dbt3,
        later_table(0x83, [(b"NOTES", b"M", 10, 0)], [b" " + b"      9999"]) + b"\x1aMEMO" + dbt3,
        later_table(0xF5, [(b"NOTES", b"M", 10, 0)], [b" " + b"         8"]) + b"\x1aMEMO" + fpt,
        later_table(0x04, [(b"LONG_NAME_OF_A_FIELD", b"I", 4, 0), (b"O", b"O", 8, 0),
                           (b"T", b"@", 8, 0), (b"P", b"+", 4, 0)],
                    [b" \x80\0\0\x01" + b"\0" * 20], dbase7=True),
        later_table(0x30, [(b"V", b"V", 5, 2), (b"Q", b"Q", 3, 0), (b"I", b"I", 4, 0),
                           (b"Y", b"Y", 8, 0), (b"T", b"T", 8, 0), (b"B", b"B", 8, 0),
                           (b"M", b"M", 4, 0), (b"_NullFlags", b"0", 1, 5)],
                    [b" ab\0\0\x02xyz" + b"\0" * 36 + b"\x07"], extra=b"\0" * 263)
        + b"\x1aMEMO" + fpt,
        later_table(0xFB, [(b"A", b"C", 2, 0)], [b" ab", b"*cd"], terminator=b"\n",
                    record_extra=3),
        later_table(0x04, [(b"A", b"C", 2, 0)], [b" ab"], terminator=b""),
        later_table(0xF5, [(b"F%d" % i, b"C", 1, 0) for i in range(200)], [b" " + b"x" * 200]),
        # Wide C fields, and one whose wide width the record cannot hold.
        later_table(0xF5, [(b"NOTE", b"C", 300, 0), (b"N", b"N", 4, 0)],
                    [b" " + b"y" * 300 + b"  12", b"*" + b"z" * 300 + b"  -1"]),
        later_table(0x30, [(b"NOTE", b"C", 257, 0)], [b" " + b"w" * 257], extra=b"\0" * 263),
        later_table(0x03, [(b"NOTE", b"C", 266, 0)], [b" " + b"v" * 266]),
        later_table(0x03, [(b"NOTE", b"C", 266, 0)], [b" " + b"v" * 10])[:-1],
        # Version 0x03 read as the other kinds: F, the types of Harbour and
        # Visual FoxPro, unknown letters, 0x0A, 0x00 or no terminator, a
        # record longer than its fields, more than 128 fields.
        later_table(0x03, [(b"F", b"F", 6, 0), (b"P", b"+", 4, 0), (b"AT", b"@", 8, 0),
                           (b"T", b"T", 8, 0), (b"I", b"I", 4, 0), (b"Q", b"Q", 3, 0),
                           (b"Y", b"Y", 8, 0), (b"R", b"^", 8, 0), (b"X", b"7", 2, 0)],
                    [b"   1.25\x01\0\0\0" + b"\x8a\x8c\x25\0\0\0\0\0" * 2 + b"\xff" * 15 + b"ab"]),
        later_table(0x83, [(b"A", b"C", 2, 0), (b"M", b"M", 10, 0)], [b" ab         1"],
                    terminator=b"\n", record_extra=4) + b"\x1aMEMO" + dbt3,
        later_table(0x03, [(b"A", b"C", 2, 0)], [b" ab", b" cd"], terminator=b"\0",
                    extra=b"\0" * 5),
        later_table(0x03, [(b"A", b"C", 2, 0)], [b" ab"], terminator=b""),
        later_table(0x03, [(b"F%d" % i, b"C", 1, 0) for i in range(168)], [b" " + b"x" * 168]),
        later_table(0x04, [(b"O", b"O", 8, 0), (b"T", b"@", 8, 0)],
                    [b" \x3f\x97\x00\x51\xeb\x85\x1e\xb7\x42\xcb\x40\x62\xaa\x88\0\0",
                     b" " + b"\0" * 16], dbase7=True),
    ]
    for data in samples:
        write(directory, "tablelib_fuzz", data)
        # DUMPTAB's export of each kind, its memo file missing: plain, and
        # with the flag column and --typed.
        table_alone = data.split(b"\x1aMEMO")[0].rstrip(b"\x1a") + b"\x1a"
        for prefix in (0x00, 0xC0):
            write(directory, "dumptab_fuzz", bytes([prefix]) + table_alone)


def editor(directory):
    scripts = [
        [TAB, TAB, CTRL_HOME, DIGIT_5, DOWN, DOWN, F2, ESC],
        [CTRL_A, DIGIT_1, TAB, TAB, DIGIT_9, DIGIT_9, DIGIT_9, CTRL_D, ESC],
        [TAB, TAB, TAB, DIGIT_9, DIGIT_9, CTRL_D, ENTER, ENTER, ENTER, ENTER, ESC],
        [PGDN, PGDN, UP, DOWN, CTRL_D, CTRL_D, CTRL_A, F2, LETTER_Y, LETTER_N, ESC],
        [ENTER] * 40 + [ESC],
        [TAB, BS, BS, DEL, DIGIT_0, ENTER, ESC],
    ]
    fields = b"".join(bytes([t % 16, w, d]) for t, w, d in
                      [(0, 10, 0), (1, 8, 2), (4, 8, 0), (2, 1, 0), (3, 10, 0), (13, 0, 0)])
    for mode in (0, 1):
        for script in scripts:
            write(directory, "editor_fuzz", bytes([mode | (6 << 1), 6]) + fields + bytes(script))
    write(directory, "editor_fuzz", bytes([1 | (24 << 1), 0]) + bytes([0, 5, 0]) * 24 + bytes([CTRL_A, ESC]))
    write(directory, "editor_fuzz", bytes([0, 0, ENTER, F2, ESC]))


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    definitions(directory)
    imports(directory)
    tables(directory)
    library_tables(directory)
    editor(directory)


if __name__ == "__main__":
    main()
