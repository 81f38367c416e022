"""Long inputs behave by the rules with memory that does not grow with them:
a definition line of 100,000 characters and one of 100 MB, an ASCII item of
10 MB, an ASCII line of 100 MB without a line end, a table above 2 GiB
(a sparse file). Each case runs the program in batch mode and compares its
peak resident size with that of the same run on a small input.

Usage: long_inputs.py CASE"""

import os
import shutil
import sys
import tempfile

from programs import MB, Table, check, definition, program, run, sanitized, write

# How far a long input may raise the peak above the small one, and the
# highest peak of all; the sanitizer's shadow memory needs more room.
GROWTH = (48 if sanitized() else 16) * MB
CEILING = (512 if sanitized() else 64) * MB


def loadtab(work, def_bytes, ascii_bytes):
    """def_bytes and ascii_bytes: bytes, or lists of (bytes, repeat) pieces."""
    write(os.path.join(work, "x.def"), def_bytes)
    write(os.path.join(work, "x.txt"), ascii_bytes)
    return run([program("loadtab"), "--batch", "--overwrite", "x.def", "x.txt", "x.dbf"], work)


def check_memory(small, large, what):
    check(large.peak <= CEILING, "%s: a peak of %d MB" % (what, large.peak // MB))
    check(large.peak <= small.peak + GROWTH,
          "%s: the peak grew from %d to %d MB" % (what, small.peak // MB, large.peak // MB))


def definition_line(work):
    """Lines of 100,000 characters: blanks, a long name, a long number, commas."""
    small = loadtab(work, definition(b"10, C, NAME"), b"x\r\n")
    check(small.status == 0, small.stderr)
    cases = [
        (b"10, C, NAME" + b" " * 100_000, 0, [("NAME", "C", 10)], ""),
        (b"10, C, " + b"N" * 100_000, 0, [("NNNNNNNNNN", "C", 10)], ""),
        (b" " * 50_000 + b"10,C,AB" + b"\0" * 50_000, 0, [("AB", "C", 10)], ""),
        (b"1" + b"0" * 100_000 + b", C, NAME", 1, None, "Column width is > 254 or < 1.\n"),
        (b"10" + b"," * 100_000, 1, None, "This line doesn't have 3 fields.\n"),
        (b"10, " + b"C" * 100_000 + b", NAME", 1, None, "Invalid field type: CCCC"),
    ]
    for line, status, fields, message in cases:
        result = loadtab(work, definition(line), b"x\r\n")
        what = "a definition line of %d bytes" % len(line)
        check(result.status == status, "%s: status %d, %r" % (what, result.status, result.stderr[:300]))
        if fields is not None:
            check(Table(os.path.join(work, "x.dbf")).fields == fields, what)
        else:
            check(message in result.stderr, "%s: %r" % (what, result.stderr[-300:]))
            # The faulty line is shown, but only a screen's worth of it.
            check(len(result.stderr) < 4000, "%s: %d bytes on stderr" % (what, len(result.stderr)))
        check_memory(small, result, what)


def definition_100mb(work):
    """A definition file whose field line runs 100 MB without a line end."""
    small = loadtab(work, definition(b"10, C, NAME"), b"x\r\n")
    for tail, status in ((b" ", 0), (b"X", 0), (b",", 1)):
        result = loadtab(work, [(definition(b"10, C, NAME")[:-2], 1), (tail, 100 * MB)], b"x\r\n")
        what = "a definition line of 100 MB of %r" % tail
        check(result.status == status, "%s: status %d, %r" % (what, result.status, result.stderr[:300]))
        check_memory(small, result, what)


def ascii_item(work):
    """An item of 10 MB, unquoted and quoted with commas and line ends inside."""
    def_bytes = definition(b"10, C, A", b"1, C, B")
    small = loadtab(work, def_bytes, b"AAAAAAAAAAAA,x\r\n")
    for data in ([(b"A", 10 * MB), (b",x\r\n", 1)],
                 [(b'"', 1), (b"A,\r\n", 10 * MB // 4), (b'",x\r\n', 1)]):
        result = loadtab(work, def_bytes, data)
        check(result.status == 0, result.stderr)
        table = Table(os.path.join(work, "x.dbf"))
        check(table.count == 1, "one record, not %d" % table.count)
        check(table.record(1) in (b" AAAAAAAAAAx", b" A,\r\nA,\r\nA,x"), repr(table.record(1)))
        check_memory(small, result, "an item of 10 MB")


def ascii_line(work):
    """100 MB of items on one line without a line end: 10 columns a record."""
    def_bytes = definition(*[b"9, C, F%d" % i for i in range(10)])
    small = loadtab(work, def_bytes, b"abcdefghi," * 100)
    result = loadtab(work, def_bytes, [(b"abcdefghi,", 10 * MB)])
    check(result.status == 0, result.stderr)
    table = Table(os.path.join(work, "x.dbf"))
    check(table.count == MB and table.complete_records() == MB, "%d records" % table.count)
    check(table.record(MB) == b" " + b"abcdefghi" * 10, repr(table.record(MB)))
    check_memory(small, result, "a line of 100 MB")


def large_table(work):
    """A table above 2 GiB, sparse but for its last records: DUMPTAB exports
    every record, the last ones from beyond the 2 GiB and 4 GiB marks."""
    fields = 16
    record_length = 1 + 250 * fields
    count = (4 * 1024 * MB + 1000 * record_length) // record_length
    header = (bytes([3, 124, 6, 30]) + count.to_bytes(4, "little")
              + (32 + 32 * fields + 1).to_bytes(2, "little") + record_length.to_bytes(2, "little")
              + bytes(20))
    for i in range(fields):
        header += (b"F%d" % i).ljust(11, b"\0") + b"C" + bytes(4) + bytes([250, 0]) + bytes(14)
    header += b"\r"
    size = len(header) + count * record_length + 1
    free = shutil.disk_usage(work).free
    if free < size // 1000 + 64 * MB:
        print("too little room even for a sparse table: skipped")
        sys.exit(77)
    path = os.path.join(work, "big.dbf")
    with open(path, "wb") as f:
        f.write(header)
        f.truncate(size)
        for n in (1, count // 2, count - 1, count):
            f.seek(len(header) + (n - 1) * record_length)
            f.write(b" " + (b"R%d" % n).ljust(record_length - 1, b" "))
        f.seek(size - 1)
        f.write(b"\x1a")
    small_path = os.path.join(work, "small.dbf")
    with open(small_path, "wb") as f:
        small_header = header[:4] + (2).to_bytes(4, "little") + header[8:]
        f.write(small_header + (b" " * record_length) * 2 + b"\x1a")
    small = run([program("dumptab"), "--batch", "small.dbf", "small.txt"], work)
    check(small.status == 0, small.stderr)
    result = run([program("dumptab"), "--batch", "big.dbf", "big.txt"], work)
    check(result.status == 0, result.stderr)
    check("%d records of big.dbf written" % count in result.stderr, result.stderr)
    with open(os.path.join(work, "big.txt"), "rb") as f:
        lines = f.read().split(b"\r\n")
    check(len(lines) == count + 1 and lines[-1] == b"", "%d lines" % (len(lines) - 1))
    empty = b'","'.join([b""] * fields)
    for n in (1, count // 2, count - 1, count):
        check(lines[n - 1] == b'"R%d' % n + empty + b'"', "line %d: %r" % (n, lines[n - 1][:40]))
    check(lines[1] == b'"' + empty + b'"', repr(lines[1][:40]))
    check_memory(small, result, "a table of %d GiB" % (size >> 30))


CASES = {
    "definition_line": definition_line,
    "definition_100mb": definition_100mb,
    "ascii_item": ascii_item,
    "ascii_line": ascii_line,
    "large_table": large_table,
}


def main():
    case = CASES[sys.argv[1]]
    with tempfile.TemporaryDirectory(prefix="kvx-long-") as work:
        case(work)
    print("ok:", sys.argv[1])


if __name__ == "__main__":
    main()
