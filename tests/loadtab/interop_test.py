"""Tables that `loadtab --batch` builds, read back by independent readers:
python3-dbfread byte for byte against Python's own csv reader of the same
data (quoted commas and doubled quotation marks included), and dbview. With
the field limit raised: tables of 128 fields (the most dBASE III opens)
and 168, and the export of a table of 145 fields by `dumptab --max-fields
146` against dbfread's reading of it, then rebuilt by LOADTAB.

    interop_test.py LOADTAB DUMPTAB"""
import csv
import os
import struct
import subprocess
import sys
import tempfile

import dbfread

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")


def check(condition, message="check failed"):
    """A test check that holds under python -O too (a bare assert does not)."""
    if not condition:
        raise AssertionError(message)


def load(loadtab, definition, data, table, options=()):
    result = subprocess.run([loadtab, "--batch", *options, definition, data, table],
                            capture_output=True, text=True)
    check(result.returncode == 0, result.stderr)
    return result.stderr


def columns(definition):
    """(name, width) of each field line; width -1 for a skipped column."""
    with open(definition, newline="") as f:
        lines = f.read().split("\r\n")[4:]
    fields = []
    for line in lines:
        if line.strip():
            width, _, name = (part.strip() for part in line.split(","))
            fields.append((name.upper(), int(width.split(".")[0])))  # "10.2": width 10
    return fields


def check_against_csv(loadtab, work, definition, data, options=()):
    table = os.path.join(work, os.path.basename(data).split(".")[0] + ".dbf")
    load(loadtab, definition, data, table, options)
    fields = columns(definition)
    kept = [(i, name, width) for i, (name, width) in enumerate(fields) if width > 0]
    with open(data, newline="", encoding="latin-1") as f:
        rows = list(csv.reader(f))
    records = list(dbfread.DBF(table, raw=True))
    check(len(records) == len(rows), (len(records), len(rows)))
    for number, (row, record) in enumerate(zip(rows, records), start=1):
        for i, name, width in kept:
            expected = row[i][:width].ljust(width).encode("latin-1")
            check(record[name] == expected, (number, name, record[name], expected))
    return table


def write_wide(work, columns, rows, width=None):
    """A definition file of `columns` C fields (3 to 9 wide, or all `width`
    wide, values repeated to fill them) and a CSV file of `rows` rows whose
    values hold commas and quotation marks."""
    definition = os.path.join(work, "wide.def")
    data = os.path.join(work, "wide.csv")
    with open(definition, "w", newline="") as f:
        f.write("1\r\n2\r\n3\r\n4\r\n")
        for c in range(1, columns + 1):
            f.write("%d,C,COL%d\r\n" % (width or 3 + c % 7, c))
    with open(data, "w", newline="", encoding="latin-1") as f:
        out = csv.writer(f, lineterminator="\r\n")
        for r in range(rows):
            out.writerow([('%d,"%d' % (r, c) if c % 5 == 0 else "r%dc%d" % (r, c)) *
                          (1 if width is None else 1 + c % 40) for c in range(1, columns + 1)])
    return definition, data


def dbase4_table(path, fields, records):
    """A dBASE IV table (version 0x04) of C fields, byte by byte: dBASE III
    tables hold at most 128 fields."""
    record_length = 1 + sum(width for _, width in fields)
    header = struct.pack("<B3BIHH20x", 0x04, 126, 5, 17, len(records),
                         32 + 32 * len(fields) + 1, record_length)
    for name, width in fields:
        header += struct.pack("<11sc4xB15x", name.encode(), b"C", width)
    body = b"".join(b" " + b"".join(v.encode().ljust(w) for v, (_, w) in zip(r, fields))
                    for r in records)
    check(len(body) == len(records) * record_length, "a value wider than its field")
    with open(path, "wb") as f:
        f.write(header + b"\r" + body + b"\x1a")


def check_wide_export(loadtab, dumptab, work):
    table = os.path.join(work, "wide4.dbf")
    fields = [("F%d" % i, 2 + i % 6) for i in range(1, 146)]
    records = [[("%d-%d" % (r, i))[:w] for i, (_, w) in enumerate(fields)] for r in range(40)]
    dbase4_table(table, fields, records)
    out = os.path.join(work, "wide4.txt")
    result = subprocess.run([dumptab, "--batch", "--definition", "--max-fields", "146", table,
                             out], capture_output=True, text=True)
    check(result.returncode == 0, result.stderr)
    with open(out, newline="", encoding="latin-1") as f:
        rows = list(csv.reader(f))
    theirs = list(dbfread.DBF(table, raw=True))
    check(len(rows) == len(theirs) == 40, (len(rows), len(theirs)))
    for row, record in zip(rows, theirs):
        check(len(row) == 145, len(row))
        for value, (name, _) in zip(row, fields):
            check(value == record[name].decode("latin-1").strip(), (name, value, record[name]))
    # The way back: a lower limit names the one to use and builds nothing;
    # with it LOADTAB builds a table of all 145 fields, with a notice.
    copy = os.path.join(work, "wide4copy.dbf")
    result = subprocess.run([loadtab, "--batch", "--max-fields", "128",
                             os.path.join(work, "wide4.def"), out, copy],
                            capture_output=True, text=True)
    check(result.returncode == 1 and not os.path.exists(copy), result)
    check(result.stderr.endswith("wide4.def has 145 fields; the limit is 128: run again with "
                                 "--max-fields 145.\n"), result.stderr)
    stderr = load(loadtab, os.path.join(work, "wide4.def"), out, copy, ("--max-fields", "145"))
    check("wide4copy.dbf will have 145 fields: dBASE III itself opens at most 128" in stderr,
          stderr)
    rebuilt = list(dbfread.DBF(copy, raw=True))
    check(len(rebuilt) == 40, len(rebuilt))
    for mine, record in zip(rebuilt, theirs):
        check(list(mine.items()) == list(record.items()), (mine, record))


def main():
    loadtab, dumptab = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="loadtab-interop-") as work:
        data = os.path.join(work, "data.csv")
        definition = os.path.join(work, "data.def")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generator", "generate.py"),
                        "3000", data, definition], check=True)
        check_against_csv(loadtab, work, definition, data)

        examples = os.path.join(ROOT, "examples")
        table = check_against_csv(loadtab, work, os.path.join(examples, "customer.def"),
                                  os.path.join(examples, "customer.txt"))
        typed = list(dbfread.DBF(table))
        check(typed[2]["NAME"] == "Chen, Li" and typed[2]["ACTIVE"] is False, typed[2])
        check(str(typed[0]["SINCE"]) == "1998-03-14" and typed[0]["BALANCE"] == 1250.5, typed[0])

        shown = subprocess.run(["dbview", "-b", table], capture_output=True, text=True,
                               check=True).stdout
        check("Abbott, Grace" in shown and "Lindqvist" in shown, shown)

        # The most fields dBASE III opens, and a table of a GIS tool's width.
        for wide in (128, 168):
            definition, data = write_wide(work, wide, 30)
            table = check_against_csv(loadtab, work, definition, data,
                                      ("--overwrite", "--max-fields", str(wide)))
            # GDAL reads every field of a table wider than dBASE III opens.
            gdal = subprocess.run(["ogr2ogr", "-f", "CSV", "/vsistdout/", table],
                                  capture_output=True, check=True).stdout.decode("latin-1")
            header, *values = list(csv.reader(gdal.splitlines()))
            check(len(header) == wide and len(values) == 30, (len(header), len(values)))
            with open(data, newline="", encoding="latin-1") as f:
                rows = list(csv.reader(f))
            widths = [width for _, width in columns(definition)]
            for row, theirs in zip(rows, values):
                check(theirs == [v[:w].rstrip() for v, w in zip(row, widths)], (row, theirs))
        # Records of 63,501 bytes: beyond dBASE III's 4,000, within the header's 16 bits.
        definition, data = write_wide(work, 250, 5, width=254)
        check_against_csv(loadtab, work, definition, data, ("--overwrite", "--max-fields", "250"))
        check_wide_export(loadtab, dumptab, work)
    print("loadtab interop: tables read back by dbfread and dbview")


if __name__ == "__main__":
    main()
