#!/usr/bin/env python3
"""Writes a dBASE III table of N generated records (190 bytes each) for the
export benchmark: make_table.py N PATH."""
import struct
import sys

FIELDS = [
    ("NAME", "C", 30, 0), ("ADDRESS", "C", 40, 0), ("CITY", "C", 20, 0),
    ("STATE", "C", 2, 0), ("ZIP", "C", 10, 0), ("PHONE", "C", 14, 0),
    ("AMOUNT", "N", 12, 2), ("QTY", "N", 6, 0), ("SINCE", "D", 8, 0),
    ("ACTIVE", "L", 1, 0), ("NOTES", "C", 46, 0),
]
CITIES = [b"Springfield", b"Riverside", b"Franklin", b"Greenville", b"Bristol", b"Clinton"]


def record(i):
    parts = [
        b" ",
        (b"Customer %d" % i).ljust(30),
        (b"%d Main Street, Suite %d" % (i % 9973, i % 97)).ljust(40),
        CITIES[i % len(CITIES)].ljust(20),
        b"NY" if i % 2 else b"CA",
        (b"%05d" % (i % 100000)).ljust(10),
        (b"(555) %03d-%04d" % (i % 1000, i % 10000)).ljust(14),
        (b"%.2f" % ((i % 100000) * 1.25)).rjust(12),
        (b"%d" % (i % 1000)).rjust(6),
        b"%04d%02d%02d" % (1990 + i % 30, 1 + i % 12, 1 + i % 28),
        b"T" if i % 3 else b"F",
        (b'Note "%d", with a comma' % i if i % 10 == 0 else b"").ljust(46),
    ]
    return b"".join(parts)


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    record_length = 1 + sum(f[2] for f in FIELDS)
    header_length = 32 + 32 * len(FIELDS) + 1
    with open(path, "wb") as out:
        out.write(struct.pack("<BBBBIHH20x", 3, 126, 1, 1, count, header_length, record_length))
        for name, kind, width, decimals in FIELDS:
            out.write(struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals))
        out.write(b"\r")
        batch = []
        for i in range(1, count + 1):
            batch.append(record(i))
            if len(batch) == 10000:
                out.write(b"".join(batch))
                batch = []
        out.write(b"".join(batch))
        out.write(b"\x1a")


if __name__ == "__main__":
    main()
