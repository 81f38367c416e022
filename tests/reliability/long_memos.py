"""Memo items of any size go from LOADTAB to the memo file and from DUMPTAB
to the ASCII file in flat memory, and DUMPTAB reads every memo LOADTAB
writes. Out of memory is error 127 with its message and exit status 1,
never an abort.

Cases:
  round_trip    a memo item of 70 MB (above the 64 MB an unmarked memo
                was read to), quoted with doubled marks, line ends and
                UTF-8 text, and an unquoted one of 3 MB whose characters
                the pieces' ends cut, through LOADTAB and DUMPTAB, bytes
                as they are and with --encoding cp1252 and utf-8; the
                peaks stay those of a small memo
  memory_limit  under an address-space limit below the item's size, a
                memo of 150 MB goes through both programs; a page buffer
                above the limit (DBPOOL) gives error 127 and status 1

Usage: long_memos.py CASE"""

import os
import resource
import sys
import tempfile

from programs import MB, check, definition, program, run, sanitized, write

GROWTH = (48 if sanitized() else 16) * MB
# The limit of memory_limit: room for the programs, not for the item.
ADDRESS_SPACE = 100 * MB
DEF = definition(b"5, C, NAME", b"10, M, NOTES")
# The memo item's text as written in the ASCII file (a quoted item, then
# an unquoted one whose characters the pieces' ends cut), and as exported.
PIECE_IN = '""ab"" \u00e9t\u00e9 \u20ac,\r\n'.encode("utf-8")
PIECE_OUT = PIECE_IN
UNQUOTED = "\u00e9\u20acx".encode("utf-8")
UNQUOTED_REPEAT = 3 * MB // len(UNQUOTED)


def ascii_file(pieces):
    return [(b'one,"', 1), (PIECE_IN, pieces), (b'end"\r\ntwo,', 1), (UNQUOTED, UNQUOTED_REPEAT),
            (b"\r\n", 1)]


def exported(pieces):
    return [(b'"one","', 1), (PIECE_OUT, pieces), (b'end"\r\n"two","', 1),
            (UNQUOTED, UNQUOTED_REPEAT), (b'"\r\n', 1)]


def check_export(path, pieces, what):
    """Compares the exported file with what it must hold, a block at a time."""
    with open(path, "rb") as f:
        for number, (piece, repeat) in enumerate(exported(pieces)):
            block = piece * max(1, MB // len(piece))
            left = repeat * len(piece)
            while left > 0:
                got = f.read(min(len(block), left))
                check(got and got == block[:len(got)], "%s: part %d of the export, %d bytes "
                      "from its end" % (what, number, left))
                left -= len(got)
        check(f.read() == b"", "%s: the end of the export" % what)


def both_ways(work, pieces, options=(), limit=None):
    """LOADTAB then DUMPTAB; the two runs."""
    write(os.path.join(work, "x.def"), DEF)
    write(os.path.join(work, "x.txt"), ascii_file(pieces))
    preexec = None
    if limit is not None:
        preexec = lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    load = run([program("loadtab"), "--batch", "--overwrite"] + list(options)
               + ["x.def", "x.txt", "x.dbf"], work, preexec_fn=preexec)
    dump = run([program("dumptab"), "--batch", "--overwrite"] + list(options)
               + ["x.dbf", "out.txt"], work, preexec_fn=preexec)
    return load, dump


def round_trip(work):
    pieces = 70 * MB // len(PIECE_IN)
    for options in ((), ("--encoding", "cp1252"), ("--encoding", "utf-8")):
        what = "a memo of 70 MB%s" % (" with " + " ".join(options) if options else "")
        small = both_ways(work, 10, options)
        large = both_ways(work, pieces, options)
        for name, run_small, run_large in zip(("loadtab", "dumptab"), small, large):
            check(run_large.status == 0, "%s: %s: %r" % (what, name, run_large.stderr))
            check(run_large.peak <= run_small.peak + GROWTH,
                  "%s: %s's peak grew from %d to %d MB"
                  % (what, name, run_small.peak // MB, run_large.peak // MB))
        check_export(os.path.join(work, "out.txt"), pieces, what)


def memory_limit(work):
    """Under the sanitizer, whose shadow memory no address-space limit
    holds, the same runs without the limit, the peaks held to those of a
    small memo instead, and a page buffer above what the library grants."""
    pieces = 150 * MB // len(PIECE_IN)
    limit = None if sanitized() else ADDRESS_SPACE
    small = both_ways(work, 10)
    load, dump = both_ways(work, pieces, limit=limit)
    check(load.status == 0, "loadtab under the limit: %d, %r" % (load.status, load.stderr))
    check(dump.status == 0, "dumptab under the limit: %d, %r" % (dump.status, dump.stderr))
    if sanitized():
        for name, run_small, run_large in zip(("loadtab", "dumptab"), small, (load, dump)):
            check(run_large.peak <= run_small.peak + GROWTH, "%s's peak grew from %d to %d MB"
                  % (name, run_small.peak // MB, run_large.peak // MB))
    check_export(os.path.join(work, "out.txt"), pieces, "a memo of 150 MB under the limit")
    pool_kb = 2 * ADDRESS_SPACE // 1024 if limit else 2 << 20
    env = dict(os.environ, DBPOOL=str(pool_kb))
    preexec = None
    if limit is not None:
        preexec = lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    for name, args in (("loadtab", ["x.def", "x.txt", "x.dbf"]), ("dumptab", ["x.dbf", "out.txt"])):
        result = run([program(name), "--batch", "--overwrite"] + args, work, preexec_fn=preexec,
                     env=env)
        check(result.status == 1 and "127 occurred" in result.stderr,
              "%s with DBPOOL above the limit: %d, %r" % (name, result.status, result.stderr))


def main():
    case = {"round_trip": round_trip, "memory_limit": memory_limit}[sys.argv[1]]
    with tempfile.TemporaryDirectory(prefix="kvx-memo-") as work:
        case(work)
    print("ok: " + sys.argv[1])


if __name__ == "__main__":
    main()
