"""A table written by an independent writer (python3-dbf, dBASE III) goes
through DUMPTAB with a definition file and back through LOADTAB with that
file: the records come back byte for byte. An independent CSV reader reads
DUMPTAB's file to the raw values of an independent DBF reader."""

import csv
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def check(condition, message="check failed"):
    """A test check that holds under python -O too (a bare assert does not)."""
    if not condition:
        raise AssertionError(message)


def reexec_with_dbf_modules():
    """The modules may belong to another python3 on PATH than the first one."""
    try:
        import dbf  # noqa: F401
        import dbfread  # noqa: F401
        return
    except ImportError:
        pass
    if os.environ.get("KVX_ROUND_TRIP_REEXEC"):
        print("python3-dbf and python3-dbfread are not installed: skipped")
        sys.exit(SKIP)
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        candidate = os.path.join(directory, "python3")
        if not os.access(candidate, os.X_OK):
            continue
        if subprocess.run([candidate, "-c", "import dbf, dbfread"],
                          capture_output=True).returncode == 0:
            env = dict(os.environ, KVX_ROUND_TRIP_REEXEC="1")
            os.execve(candidate, [candidate] + sys.argv, env)
    print("python3-dbf and python3-dbfread are not installed: skipped")
    sys.exit(SKIP)


ROWS = [
    ("SMITH", 12.5, 7, datetime.date(1992, 3, 15), True, "plain"),
    ("Doe, John", -3.0, 0, datetime.date(2000, 1, 1), False, 'say "hi", twice'),
    ("leading", 0.0, 12345, None, None, ""),
    ("", 99999.99, -1, datetime.date(1970, 12, 31), True, "a,b,c"),
    ('"', 0.01, 5, datetime.date(2024, 2, 29), False, '""'),
]


def records_of(path):
    """Header facts and the record bytes (from the header length on)."""
    with open(path, "rb") as f:
        data = f.read()
    count = int.from_bytes(data[4:8], "little")
    header_length = int.from_bytes(data[8:10], "little")
    record_length = int.from_bytes(data[10:12], "little")
    descriptors = []
    at = 32
    while data[at] != 0x0D:
        d = data[at:at + 32]
        descriptors.append((d[:11].rstrip(b"\0"), d[11:12], d[16]))
        at += 32
    body = data[header_length:header_length + count * record_length]
    return descriptors, record_length, [body[i:i + record_length]
                                        for i in range(0, len(body), record_length)]


def main():
    reexec_with_dbf_modules()
    import dbf
    import dbfread

    build = os.environ.get("KVX_BUILD_DIR")
    if not build:
        sys.exit("KVX_BUILD_DIR is not set")
    dumptab = os.path.join(build, "dumptab")
    loadtab = os.path.join(build, "loadtab")
    for program in (dumptab, loadtab):
        if not os.access(program, os.X_OK):
            print("%s is not built: skipped" % program)
            sys.exit(SKIP)

    work = tempfile.mkdtemp(prefix="dumptab-round-trip-")
    try:
        original = os.path.join(work, "orig.dbf")
        table = dbf.Table(original, "NAME C(12); AMOUNT N(10,2); QTY N(6,0); SINCE D; "
                          "OK L; NOTE C(20)", dbf_type="db3")
        table.open(dbf.READ_WRITE)
        for row in ROWS:
            table.append(row)
        table.close()
        # The writer drops leading blanks; a character value may hold them.
        with open(original, "r+b") as f:
            header = f.read(12)
            header_length = int.from_bytes(header[8:10], "little")
            record_length = int.from_bytes(header[10:12], "little")
            f.seek(header_length + 2 * record_length + 1)
            f.write(b"  leading   ")

        subprocess.run([dumptab, "--batch", "--definition", "orig.dbf", "out.txt"],
                       cwd=work, check=True)
        subprocess.run([loadtab, "--batch", "out.def", "out.txt", "copy.dbf"],
                       cwd=work, check=True)

        fields_in, length_in, records_in = records_of(original)
        fields_out, length_out, records_out = records_of(os.path.join(work, "copy.dbf"))
        check(fields_out == fields_in, (fields_in, fields_out))
        check(length_out == length_in)
        check(len(records_in) == len(ROWS))
        for i, (a, b) in enumerate(zip(records_in, records_out)):
            check(a == b, "record %d: %r became %r" % (i + 1, a, b))
        check(len(records_out) == len(records_in))

        # The export read by Python's CSV reader gives the raw field texts.
        with open(os.path.join(work, "out.txt"), newline="", encoding="latin-1") as f:
            lines = list(csv.reader(f))
        raw = list(dbfread.DBF(original, raw=True, encoding="latin-1"))
        check(len(lines) == len(raw))
        for line, record in zip(lines, raw):
            expected = [v.decode("latin-1").rstrip(" \0") for v in record.values()]
            check(line == expected, (line, expected))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("round trip: passed")


if __name__ == "__main__":
    main()
