"""CSV files as spreadsheets and other tools write them (fixtures/dialects:
German Excel's semicolons and decimal commas, Excel's CSV UTF-8 with its
byte-order mark and day-first dates, a tab-separated export with month-first
dates, ragged rows between pipes) through `loadtab --make-definition` and the
command line it prints: every value that dbfread and GDAL read back equals
Python's csv module's reading of the file with the same dialect.

    dialects_test.py LOADTAB"""
import csv
import datetime
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

import dbfread

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures", "dialects")

# file: its delimiter, how it writes dates, whether its numbers have a
# decimal comma, and the options --make-definition must find.
CASES = {
    "semicolon_decimal_comma.csv": (";", "%d.%m.%Y", True,
                                    ["--delimiter", ";", "--decimal-comma", "--date-order", "DMY"]),
    "excel_utf8_bom.csv": (",", "%d/%m/%Y", False, ["--date-order", "DMY"]),
    "tab_month_first.txt": ("\t", "%m/%d/%Y", False, ["--delimiter", "tab", "--date-order", "MDY"]),
    "ragged_pipes.csv": ("|", "%Y-%m-%d", False, ["--delimiter", "|", "--lines"]),
}
LOGICALS = {"t": True, "true": True, "y": True, "yes": True, "1": True,
            "f": False, "false": False, "n": False, "no": False, "0": False}


def check(condition, message="check failed"):
    """A test check that holds under python -O too (a bare assert does not)."""
    if not condition:
        raise AssertionError(message)


def run(*args, cwd=None):
    result = subprocess.run(args, capture_output=True, cwd=cwd)
    check(result.returncode == 0, "%s failed: %s" % (args, result.stderr.decode("utf-8", "replace")))
    return result


def expected(text, kind, date_format, decimal_comma):
    """The values dbfread and GDAL give for the CSV's text in a field of kind."""
    if text == "":
        return (None if kind in "NDL" else ""), ""
    if kind == "D":
        day = datetime.datetime.strptime(text, date_format).date()
        return day, day.strftime("%Y/%m/%d")
    if kind == "N":
        number = float(text.replace(",", ".") if decimal_comma else text)
        return number, number
    if kind == "L":
        value = LOGICALS[text.lower()]
        return value, "T" if value else "F"
    return text, text


def check_file(loadtab, work, name):
    delimiter, date_format, decimal_comma, found = CASES[name]
    data = os.path.join(work, name)
    shutil.copy(os.path.join(FIXTURES, name), data)
    stem = os.path.splitext(name)[0]
    definition = stem + ".def"
    said = run(loadtab, "--make-definition", "--header", name, definition, cwd=work).stderr
    said = said.decode("utf-8")
    words = shlex.split(said.split("Load it with:  ")[1].splitlines()[0])
    check(words[:2] == ["loadtab", "--batch"] and words[-3:] == [definition, name, stem + ".dbf"],
          said)
    for option in found:
        check(option in words, "%s: %s not found: %s" % (name, option, said))
    check(("--decimal-comma" in words) == decimal_comma, said)
    run(loadtab, *words[1:], cwd=work)

    table = os.path.join(work, stem + ".dbf")
    kinds = [field.type for field in dbfread.DBF(table).fields]
    with open(data, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter=delimiter))[1:]
    records = list(dbfread.DBF(table, encoding="utf-8"))
    gdal = run("ogr2ogr", "-f", "CSV", "/vsistdout/", table).stdout.decode("utf-8")
    gdal_rows = list(csv.reader(gdal.splitlines()))[1:]
    check(len(records) == len(rows) == len(gdal_rows), (name, len(records), len(rows)))
    check("D" in kinds and "N" in kinds, (name, kinds))
    for row, record, shown in zip(rows, records, gdal_rows):
        row = (row + [""] * len(kinds))[: len(kinds)]
        for text, kind, value, gdal_text in zip(row, kinds, record.values(), shown):
            want, want_gdal = expected(text, kind, date_format, decimal_comma)
            check(value == want, (name, kind, text, value))
            if kind == "N" and gdal_text:
                check(float(gdal_text) == want_gdal, (name, text, gdal_text))
            else:
                check(gdal_text == want_gdal, (name, kind, text, gdal_text))


def main():
    loadtab = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="loadtab-dialects-")
    try:
        for name in CASES:
            check_file(loadtab, work, name)
            print("%s: ok" % name)
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
