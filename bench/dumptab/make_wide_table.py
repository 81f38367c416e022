#!/usr/bin/env python3
"""Writes a table of FIELDS C fields and RECORDS records for the wide-table
benchmark: make_wide_table.py FIELDS WIDTH RECORDS PATH. dBASE III holds at
most 128 fields, so a wider table is written as dBASE IV (version 0x04)."""
import struct
import sys


def main():
    fields, width, count, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    version = 0x03 if fields <= 128 else 0x04
    record_length = 1 + fields * width
    header_length = 32 + 32 * fields + 1
    with open(path, "wb") as out:
        out.write(struct.pack("<BBBBIHH20x", version, 126, 1, 1, count, header_length,
                              record_length))
        for i in range(1, fields + 1):
            out.write(struct.pack("<11sc4xB15x", b"F%d" % i, b"C", width))
        out.write(b"\r")
        for r in range(count):
            values = b"".join((b"%d" % ((r * 7 + i) % 10 ** width)).ljust(width)
                              for i in range(fields))
            out.write(b" " + values)
        out.write(b"\x1a")


if __name__ == "__main__":
    main()
