#!/usr/bin/env python3
"""Writes a deterministic comma-delimited ASCII file of COUNT customer rows and
its definition file, for the benchmarks:

    generate.py COUNT ASCII DEFINITION [CSVT]

Eleven columns of types C, N, D and L; the character items are quoted, some
hold commas, and every fifth note holds doubled quotation marks. Lines end
with CR LF; 1,000,000 rows make about 130 MB. CSVT, when given, receives the
column types in GDAL's .csvt form, so that ogr2ogr can read the same file."""
import sys

# name, type, width, GDAL type
COLUMNS = [
    ("CUSTNO", "N", 8, "Integer(8)"),
    ("NAME", "C", 30, "String(30)"),
    ("ADDRESS", "C", 40, "String(40)"),
    ("CITY", "C", 20, "String(20)"),
    ("STATE", "C", 2, "String(2)"),
    ("ZIP", "C", 10, "String(10)"),
    ("AMOUNT", "N", 12, "Real(12.2)"),
    ("QTY", "N", 6, "Integer(6)"),
    ("SINCE", "D", 8, "String(8)"),
    ("ACTIVE", "L", 1, "String(1)"),
    ("NOTES", "C", 40, "String(40)"),
]
CITIES = ["Springfield", "Riverside", "Franklin", "Greenville", "Bristol", "Clinton",
          "Fairview", "Salem", "Madison", "Georgetown"]
STREETS = ["Main Street", "Oak Avenue", "Pine Road", "Maple Lane", "Cedar Court"]
STATES = ["NY", "CA", "TX", "OR", "MA", "IL"]


def row(i):
    note = '"Call ""%d"" first, then write"' % (i % 1000) if i % 5 == 0 else '""'
    return ('%d,"Customer %d, %s","%d %s, Suite %d, Floor %d","%s","%s","%05d",%.2f,%d,'
            '%04d%02d%02d,%s,%s\r\n'
            % (i, i, "Ltd" if i % 2 else "Inc", i % 9973, STREETS[i % 5], i % 97, i % 9,
               CITIES[i % 10], STATES[i % 6], (i * 7919) % 100000,
               ((i * 37) % 2000000) / 100.0 - 5000.0, i % 1000,
               1980 + i % 40, 1 + i % 12, 1 + i % 28, "T" if i % 3 else "F", note))


def definition(ascii_name):
    lines = ["Definition file for: %s.  Use with LOADTAB to create dBase files." % ascii_name.upper(),
             "Lines 1-4 (instructions to you) are REQUIRED.  On line #5, begin defining",
             "each field.  Each line MUST have 3 parts (separated by 2 commas):  the",
             "field's WIDTH, TYPE (CNDLM) and NAME.  For example:   30, C, Address "]
    lines += ["%6d , %s , %-10s" % (width, kind, name) for name, kind, width, _ in COLUMNS]
    return "".join(line + "\r\n" for line in lines)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    count, ascii_path, definition_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    with open(definition_path, "w", newline="", encoding="ascii") as out:
        out.write(definition(ascii_path.rsplit("/", 1)[-1]))
    if len(sys.argv) == 5:
        with open(sys.argv[4], "w", encoding="ascii") as out:
            out.write(",".join('"%s"' % c[3] for c in COLUMNS) + "\n")
    with open(ascii_path, "w", newline="", encoding="ascii") as out:
        for start in range(1, count + 1, 10000):
            out.write("".join(row(i) for i in range(start, min(start + 10000, count + 1))))


if __name__ == "__main__":
    main()
