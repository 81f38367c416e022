"""Tables that `loadtab --batch` builds, read back by independent readers:
python3-dbfread byte for byte against Python's own csv reader of the same
data (quoted commas and doubled quotation marks included), and dbview.

    interop_test.py LOADTAB"""
import csv
import os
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


def load(loadtab, definition, data, table):
    result = subprocess.run([loadtab, "--batch", definition, data, table],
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
            fields.append((name.upper(), int(width)))
    return fields


def check_against_csv(loadtab, work, definition, data):
    table = os.path.join(work, os.path.basename(data).split(".")[0] + ".dbf")
    load(loadtab, definition, data, table)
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


def main():
    loadtab = sys.argv[1]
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
    print("loadtab interop: tables read back by dbfread and dbview")


if __name__ == "__main__":
    main()
