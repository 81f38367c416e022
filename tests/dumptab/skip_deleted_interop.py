"""DUMPTAB --skip-deleted against independent readers: a table that
python3-dbf writes with records flagged deleted exports the records that
dbfread and GDAL read (both leave the deleted ones out), in their order and
with their values, and the run says how many it left out; --bom puts the
UTF-8 byte-order mark before them.

    skip_deleted_interop.py DUMPTAB"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

import dbf
import dbfread


def check(condition, message="check failed"):
    """A test check that holds under python -O too (a bare assert does not)."""
    if not condition:
        raise AssertionError(message)


def main():
    dumptab = sys.argv[1]
    work = tempfile.mkdtemp(prefix="dumptab-skip-")
    try:
        path = os.path.join(work, "people.dbf")
        table = dbf.Table(path, "name C(12); city C(10); age N(3,0)", dbf_type="db3")
        table.open(dbf.READ_WRITE)
        rows = [("Abbott", "Portland", 41), ("Baker", "Leeds", 7), ("Chen, Li", "Osaka", 63),
                ("Dubois", "Lyon", 0), ("Eriksen", "Bergen", 29)]
        for row in rows:
            table.append(row)
        for record in (table[1], table[3]):
            dbf.delete(record)
        table.close()

        out = os.path.join(work, "people.csv")
        result = subprocess.run([dumptab, "--batch", "--skip-deleted", "--bom", path, out],
                                capture_output=True, text=True)
        check(result.returncode == 0, result.stderr)
        check(result.stderr.startswith("2 records flagged deleted were left out.\n"),
              result.stderr)
        with open(out, "rb") as f:
            check(f.read(3) == b"\xef\xbb\xbf", "no byte-order mark")
        with open(out, encoding="utf-8-sig", newline="") as f:
            exported = [[value.strip() for value in row] for row in csv.reader(f)]

        theirs = [[str(value).strip() for value in record.values()]
                  for record in dbfread.DBF(path)]
        check(exported == theirs, (exported, theirs))
        gdal = subprocess.run(["ogr2ogr", "-f", "CSV", "/vsistdout/", path], capture_output=True,
                              text=True, check=True).stdout
        read_by_gdal = [row for row in csv.reader(gdal.splitlines())][1:]
        check([row[0] for row in read_by_gdal] == [row[0] for row in exported],
              (read_by_gdal, exported))
    finally:
        shutil.rmtree(work)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
