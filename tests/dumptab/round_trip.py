"""A table written by an independent writer (python3-dbf, dBASE III) goes
through DUMPTAB with a definition file and back through LOADTAB with that
file: the structure (decimals included) and the records come back byte for
byte. An independent CSV reader reads DUMPTAB's file to the raw values of an
independent DBF reader. A table as other tools write them (an 11-character
name, one name twice, decimals, a Ctrl-Z in a value) makes the same trip."""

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
        descriptors.append((d[:11].rstrip(b"\0"), d[11:12], d[16], d[17]))
        at += 32
    body = data[header_length:header_length + count * record_length]
    return descriptors, record_length, [body[i:i + record_length]
                                        for i in range(0, len(body), record_length)]


def table_bytes(fields, records):
    """A dBASE III table byte by byte: fields as (name, type, width, decimals)."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    data = bytearray(32)
    data[0] = 3
    data[1:4] = bytes([126, 5, 17])
    data[4:8] = len(records).to_bytes(4, "little")
    data[8:10] = header_length.to_bytes(2, "little")
    data[10:12] = record_length.to_bytes(2, "little")
    for name, kind, width, decimals in fields:
        d = bytearray(32)
        d[:len(name)] = name
        d[11] = ord(kind)
        d[16] = width
        d[17] = decimals
        data += d
    data += b"\r"
    for r in records:
        assert len(r) == record_length
        data += r
    return bytes(data + b"\x1a")


def round_trip_of_other_tools(dumptab, loadtab, work):
    """Names the table library cannot tell apart, decimals and a Ctrl-Z."""
    fields = [(b"LONGNAME_AB", "C", 5, 0), (b"BALANCE", "N", 10, 2),
              (b"CITY", "C", 6, 0), (b"city", "C", 6, 0), (b"NOTE", "C", 8, 0)]
    rows = [(b" ", b"abcde", b"   1250.50", b"Paris", b"Lyon", b"a\x1ab"),
            (b"*", b"fghij", b"     -3.00", b"Rome", b"Milan", b"\x1a"),
            (b" ", b"", b"      0.00", b"", b"ok", b"\x1a\x1a,\"")]
    records = [b"".join(value.ljust(width, b" ") for value, width in
                        zip(row, [1] + [f[2] for f in fields])) for row in rows]
    with open(os.path.join(work, "other.dbf"), "wb") as f:
        f.write(table_bytes(fields, records))
    subprocess.run([dumptab, "--batch", "--definition", "other.dbf", "other.txt"],
                   cwd=work, check=True)
    subprocess.run([loadtab, "--batch", "other.def", "other.txt", "back.dbf"],
                   cwd=work, check=True)
    fields_out, length_out, records_out = records_of(os.path.join(work, "back.dbf"))
    # LOADTAB takes 10 characters of a name; the second CITY is written as a
    # name of its own.
    assert fields_out == [(b"LONGNAME_A", b"C", 5, 0), (b"BALANCE", b"N", 10, 2),
                          (b"CITY", b"C", 6, 0), (b"CITY_2", b"C", 6, 0),
                          (b"NOTE", b"C", 8, 0)], fields_out
    assert length_out == len(records[0])
    # LOADTAB writes every record as not deleted.
    expected = [b" " + r[1:] for r in records]
    assert records_out == expected, (records_out, expected)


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

        round_trip_of_other_tools(dumptab, loadtab, work)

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
