"""A LOADTAB import killed with SIGKILL leaves either no table under its name
or a table that python3-dbfread and dbview open, whose header counts exactly
the records that stand in the file before its end-of-file mark, each one
holding its line of the ASCII file.

The library writes a buffer of new records behind the mark that ends the
counted ones, then replaces that mark, then raises the count: a kill between
those last two writes leaves the records of that buffer complete but not yet
counted, and nothing else may.

Two kinds of trial:
- a small import killed at each of its file writes in turn (strace stops it
  as it enters the write), so that every phase is hit: the table's creation,
  the appends and the last flush; the trace of a whole run tells which write
  raises the count, and so which count each kill must leave;
- a large import killed after a time drawn from a fixed seed (KVX_KILL_SEED
  chooses another); such a kill may fall between the two writes, so the
  records of one buffer (the last one: those up to the end) may stand
  uncounted there.
A phase in which no trial checked a table fails the run.

Usage: kill_import.py [TRIALS]"""

import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbfread

from programs import SKIP, Table, check, definition, program, sanitized, write

# Enough for the timed kills to land in the middle of the import; under the
# sanitizer the import runs slower, so fewer records do.
RECORDS = 300_000 if sanitized() else 1_000_000
SMALL_RECORDS = 10_000  # four buffers of 64 KB with DBPOOL unset
FIELDS = [("NUMBER", "C", 8), ("QTY", "N", 5), ("NAME", "C", 10)]
RECORD_LENGTH = 1 + sum(f[2] for f in FIELDS)
BUFFER_RECORDS = (64 * 1024 - 1) // RECORD_LENGTH  # the library's page with DBPOOL unset
MARK = 0x1A
WRITE = re.compile(r'^pwrite64\(\d+, "(.*)"(?:\.\.\.)?, (\d+), (\d+)\)\s+= ', re.M)


def line(i):
    return b"N%07d,%d,name %d\r\n" % (i, i % 100000, i % 977)


def record(i):
    return b" " + b"N%07d" % i + (b"%d" % (i % 100000)).ljust(5) + (b"name %d" % (i % 977)).ljust(10)


def ascii_pieces(records):
    for start in range(1, records + 1, 50_000):
        yield b"".join(line(i) for i in range(start, min(start + 50_000, records + 1))), 1


def loadtab():
    return [program("loadtab"), "--batch", "--overwrite", "x.def", "x.txt", "x.dbf"]


def quiet_run(args, work, env=None):
    return subprocess.run(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, env=env)


def traced_env():
    # LeakSanitizer cannot work under a tracer; the other checks still run.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def records_before_mark(data, table):
    """Records that stand in full before the first end-of-file mark."""
    flags = data[table.header_length::table.record_length]
    complete = table.complete_records()
    at = flags.find(bytes([MARK]))
    return complete if at < 0 else min(at, complete)


def check_table(work, what, expected_count=None, uncounted=(0,), total=None):
    """Checks the table a kill left, whose header must count expected_count
    records (default: any), with one of uncounted more standing before the
    mark (with total, also the records of the last flush of an import of
    total records); False when there is no table to check."""
    path = os.path.join(work, "x.dbf")
    if not os.path.exists(path):
        return False
    table = Table(path)
    check(table.fields == FIELDS, "%s: fields %r" % (what, table.fields))
    with open(path, "rb") as f:
        data = f.read()
    standing = records_before_mark(data, table)
    if expected_count is None:
        expected_count = table.count
    check(table.count == expected_count,
          "%s: the header counts %d records, %d expected (%d stand before the mark)"
          % (what, table.count, expected_count, standing))
    if total is not None and total - table.count < BUFFER_RECORDS:
        uncounted = uncounted + (total - table.count,)
    check(standing - table.count in uncounted,
          "%s: %d records counted, %d stand before the mark, uncounted may be %s"
          % (what, table.count, standing, " or ".join(map(str, uncounted))))
    size = table.record_length
    body = data[table.header_length:table.header_length + standing * size]
    want = b"".join(record(i) for i in range(1, standing + 1))
    if body != want:
        bad = next(i for i in range(standing) if body[i * size:(i + 1) * size] != want[i * size:(i + 1) * size])
        check(False, "%s: record %d is %r" % (what, bad + 1, body[bad * size:(bad + 1) * size]))
    seen = len(dbfread.DBF(path, char_decode_errors="strict"))
    check(seen == standing, "%s: %d records stand, dbfread sees %d" % (what, standing, seen))
    info = subprocess.run(["dbview", "-i", "-o", path], capture_output=True, text=True)
    check(info.returncode == 0 and "Number of recs: %d" % table.count in info.stdout,
          "%s: dbview says %r" % (what, info.stdout + info.stderr))
    return True


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def count_written_by(data, length, offset):
    """The record count a header write stores, or None for another write."""
    if offset == 4 and length == 4:
        return int.from_bytes(data[:4], "little")
    if offset == 1 and length == 7:
        return int.from_bytes(data[3:7], "little")
    if offset == 0 and length >= 8:
        return int.from_bytes(data[4:8], "little")
    return None


def kill_at_every_write(work):
    """The small import killed as it enters each file write in turn."""
    write(os.path.join(work, "x.txt"), list(ascii_pieces(SMALL_RECORDS)))
    trace = os.path.join(work, "trace")
    whole = quiet_run(["strace", "-o", trace, "-s", "16", "-xx", "-e", "trace=pwrite64"] + loadtab(),
                      work, traced_env())
    check(whole.returncode == 0, "the traced import fails: %r" % whole.stderr)
    check(check_table(work, "the traced import", SMALL_RECORDS), "the traced import left no table")
    with open(trace) as f:
        writes = [(unescape(m.group(1)), int(m.group(2)), int(m.group(3)))
                  for m in WRITE.finditer(f.read())]
    check(len(writes) >= 8, "the trace holds %d writes" % len(writes))
    record_writes = [i for i, (_, length, offset) in enumerate(writes) if length > 1 and offset >= 32]
    first_flush, last_flush = record_writes[0], record_writes[-1]
    phases = {"creation": 0, "appends": 0, "last flush": 0}
    count = 0
    for n, (data, length, offset) in enumerate(writes):
        for name in os.listdir(work):
            if name.startswith(".x.dbf") or name == "x.dbf":
                os.unlink(os.path.join(work, name))
        phase = ("creation" if n < first_flush else "appends" if n < last_flush else "last flush")
        what = "kill at write %d of %d (%s, %d bytes at %d)" % (n + 1, len(writes), phase, length, offset)
        run = quiet_run(["strace", "-o", "/dev/null", "-e", "trace=pwrite64",
                         "-e", "inject=pwrite64:signal=KILL:when=%d" % (n + 1)] + loadtab(),
                        work, traced_env())
        check(run.returncode != 0, "%s: the import was not stopped" % what)
        # The kill stops write n: the count is the one the last header write
        # stored; only when n raises the count after a mark was replaced do
        # the records of the buffer before that stand uncounted.
        uncounted = 0
        if count_written_by(data, length, offset) is not None and n >= 2 and writes[n - 1][1] == 1:
            uncounted = writes[n - 2][1] // RECORD_LENGTH
        if check_table(work, what, count, (uncounted,)):
            phases[phase] += 1
        else:
            check(n == 0, "%s: no table" % what)
        stored = count_written_by(data, length, offset)
        if stored is not None:
            count = stored
    check(count == SMALL_RECORDS, "the whole import counts %d records" % count)
    for phase, checked in phases.items():
        check(checked > 0, "no kill in the %s checked a table" % phase)
    return phases


def import_for(work, seconds):
    """Starts the import and kills it after seconds."""
    child = subprocess.Popen(loadtab(), cwd=work, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    child.send_signal(signal.SIGKILL)
    return child.wait()


def kill_at_random_times(work, trials):
    write(os.path.join(work, "x.txt"), list(ascii_pieces(RECORDS)))
    started = time.monotonic()
    check(quiet_run(loadtab(), work).returncode == 0, "the whole import fails")
    whole = time.monotonic() - started
    check(Table(os.path.join(work, "x.dbf")).count == RECORDS, "the whole import's count")
    generator = random.Random(os.environ.get("KVX_KILL_SEED", "15"))
    outcomes = []
    for trial in range(1, trials + 1):
        if os.path.exists(os.path.join(work, "x.dbf")):
            os.unlink(os.path.join(work, "x.dbf"))
        status = import_for(work, generator.uniform(0.0, whole))
        if status != -signal.SIGKILL:
            outcomes.append("finished")
        elif check_table(work, "timed trial %d" % trial, None, (0, BUFFER_RECORDS), RECORDS):
            outcomes.append("%d records" % Table(os.path.join(work, "x.dbf")).count)
        else:
            outcomes.append("before the table")
    check(any(o.endswith("records") for o in outcomes),
          "no timed kill left a table to check: %s" % ", ".join(outcomes))
    return outcomes


def main():
    for tool in ("dbview", "strace"):
        if shutil.which(tool) is None:
            print("%s is not installed (scripts/install-deps.sh): skipped" % tool)
            sys.exit(SKIP)
    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    with tempfile.TemporaryDirectory(prefix="kvx-kill-") as work:
        write(os.path.join(work, "x.def"),
              definition(b"8, C, NUMBER", b"5, N, QTY", b"10, C, NAME"))
        phases = kill_at_every_write(work)
        outcomes = kill_at_random_times(work, trials)
    print("ok: kills at every write checked %s; timed kills: %s"
          % (", ".join("%d in the %s" % (n, p) for p, n in phases.items()), ", ".join(outcomes)))


if __name__ == "__main__":
    main()
