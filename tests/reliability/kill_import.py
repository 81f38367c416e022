"""A LOADTAB --overwrite import killed with SIGKILL leaves the old table under
its name byte for byte, and at most one file beside it: the new table's
temporary, named ".x.dbf.loadtab-XXXXXX". That temporary is a table that
python3-dbfread and dbview open, whose header counts exactly the records that
stand in the file before its end-of-file mark, each one holding its line of
the ASCII file.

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
A phase in which no trial checked a table fails the run. The same timed kills
stop a DUMPTAB --overwrite export of the finished table: the old ASCII file
stays byte for byte, and only ".out.txt.dumptab-XXXXXX" may stand beside it.
SIGINT at such times leaves the old files and no temporary at all, and the
run says so on stderr. A kill while the files are renamed may also leave the
old file's second name
(".x.dbf.loadtab-XXXXXX" as well), which holds the old file's bytes.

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


TEMPORARY = re.compile(r"^\.(x\.dbf\.loadtab|out\.txt\.dumptab)-[A-Za-z0-9]{6}$")
# The table and the ASCII file each run replaces, as they were before it.
OLD_TABLE = (b"\x03\x7b\x01\x01" + (1).to_bytes(4, "little") + (65).to_bytes(2, "little")
             + (4).to_bytes(2, "little") + bytes(20) + b"OLD".ljust(11, b"\0") + b"C"
             + bytes(4) + bytes([3]) + bytes(15) + b"\r" + b" old" + b"\x1a")
OLD_EXPORT = b'"old","export"\r\n' * 100


def loadtab():
    return [program("loadtab"), "--batch", "--overwrite", "x.def", "x.txt", "x.dbf"]


def dumptab():
    return [program("dumptab"), "--batch", "--overwrite", "full.dbf", "out.txt"]


def fresh_run(work):
    """The old table in place, and no temporary of an earlier run."""
    for name in os.listdir(work):
        if TEMPORARY.match(name):
            os.unlink(os.path.join(work, name))
    write(os.path.join(work, "x.dbf"), OLD_TABLE)
    write(os.path.join(work, "out.txt"), OLD_EXPORT)


def left_temporary(work, what, final, whole=None):
    """Checks that the run left the old file named final as it was (or, when
    the kill came after the renames, the whole new file, whose path is
    whole) and at most one temporary beside it; returns the temporary's path
    or None."""
    old = OLD_TABLE if final == "x.dbf" else OLD_EXPORT
    with open(os.path.join(work, final), "rb") as f:
        data = f.read()
    if data != old and whole is not None:
        with open(whole, "rb") as f:
            check(data == f.read(), "%s: %s is neither the old file nor the new" % (what, final))
    else:
        check(data == old, "%s: %s is not the old file" % (what, final))
    others = [n for n in os.listdir(work) if n.startswith(".")]
    check(all(TEMPORARY.match(n) for n in others), "%s: left %r" % (what, others))
    # While the files are renamed the old one keeps a second name, so that a
    # failed rename can put it back: a kill then leaves that name too.
    backups = [n for n in others if open(os.path.join(work, n), "rb").read() == old]
    new = [n for n in others if n not in backups]
    check(len(new) <= 1 and len(backups) <= 1, "%s: temporaries %r" % (what, others))
    return os.path.join(work, new[0]) if new else None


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


def check_table(path, what, expected_count=None, uncounted=(0,), total=None):
    """Checks the table at path (the finished one, or the temporary a kill
    left), whose header must count expected_count records (default: any),
    with one of uncounted more standing before the mark (with total, also
    the records of the last flush of an import of total records); False
    when there is no table to check (none yet, or its header not written)."""
    if path is None or not os.path.exists(path) or os.path.getsize(path) < 32:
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
    fresh_run(work)
    whole = quiet_run(["strace", "-o", trace, "-s", "16", "-xx", "-e", "trace=pwrite64"] + loadtab(),
                      work, traced_env())
    check(whole.returncode == 0, "the traced import fails: %r" % whole.stderr)
    check(check_table(os.path.join(work, "x.dbf"), "the traced import", SMALL_RECORDS),
          "the traced import left no table")
    with open(trace) as f:
        writes = [(unescape(m.group(1)), int(m.group(2)), int(m.group(3)))
                  for m in WRITE.finditer(f.read())]
    check(len(writes) >= 8, "the trace holds %d writes" % len(writes))
    record_writes = [i for i, (_, length, offset) in enumerate(writes) if length > 1 and offset >= 32]
    first_flush, last_flush = record_writes[0], record_writes[-1]
    phases = {"creation": 0, "appends": 0, "last flush": 0}
    count = 0
    for n, (data, length, offset) in enumerate(writes):
        fresh_run(work)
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
        temporary = left_temporary(work, what, "x.dbf")
        if check_table(temporary, what, count, (uncounted,)):
            phases[phase] += 1
        else:
            # Killed as it writes the new table's header: the old table,
            # which left_temporary checked, is all there is.
            check(n == 0, "%s: no table" % what)
            phases[phase] += 1
        stored = count_written_by(data, length, offset)
        if stored is not None:
            count = stored
    check(count == SMALL_RECORDS, "the whole import counts %d records" % count)
    for phase, checked in phases.items():
        check(checked > 0, "no kill in the %s checked a table" % phase)
    return phases


def run_for(args, work, seconds):
    """Starts a run and kills it after seconds."""
    child = subprocess.Popen(args, cwd=work, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    child.send_signal(signal.SIGKILL)
    return child.wait()


def timed(args, work):
    fresh_run(work)
    started = time.monotonic()
    check(quiet_run(args, work).returncode == 0, "the whole run of %s fails" % args[0])
    return time.monotonic() - started


def kill_at_random_times(work, trials):
    write(os.path.join(work, "x.txt"), list(ascii_pieces(RECORDS)))
    whole = timed(loadtab(), work)
    check(Table(os.path.join(work, "x.dbf")).count == RECORDS, "the whole import's count")
    os.rename(os.path.join(work, "x.dbf"), os.path.join(work, "full.dbf"))
    generator = random.Random(os.environ.get("KVX_KILL_SEED", "15"))
    outcomes = []
    for trial in range(1, trials + 1):
        fresh_run(work)
        what = "timed import trial %d" % trial
        status = run_for(loadtab(), work, generator.uniform(0.0, whole))
        if status != -signal.SIGKILL:
            outcomes.append("finished")
            continue
        temporary = left_temporary(work, what, "x.dbf", os.path.join(work, "full.dbf"))
        if check_table(temporary, what, None, (0, BUFFER_RECORDS), RECORDS):
            outcomes.append("%d records" % Table(temporary).count)
        else:
            outcomes.append("before the table")
    check(any(o.endswith("records") for o in outcomes),
          "no timed kill left a table to check: %s" % ", ".join(outcomes))
    return outcomes


def kill_export_at_random_times(work, trials):
    whole = timed(dumptab(), work)
    os.rename(os.path.join(work, "out.txt"), os.path.join(work, "full.txt"))
    generator = random.Random(os.environ.get("KVX_KILL_SEED", "15"))
    outcomes = []
    for trial in range(1, trials + 1):
        fresh_run(work)
        what = "timed export trial %d" % trial
        status = run_for(dumptab(), work, generator.uniform(0.0, whole))
        if status != -signal.SIGKILL:
            outcomes.append("finished")
            continue
        temporary = left_temporary(work, what, "out.txt", os.path.join(work, "full.txt"))
        outcomes.append("%d bytes written" % os.path.getsize(temporary) if temporary
                        else "before the file")
    check(any(o.endswith("written") for o in outcomes),
          "no timed kill stopped the export while it wrote: %s" % ", ".join(outcomes))
    return outcomes


def interrupt_at_random_times(work, trials):
    """SIGINT at times drawn from the fixed seed during the import and the
    export: the old file as it was, no temporary at all, and the run's last
    words say so."""
    generator = random.Random(os.environ.get("KVX_KILL_SEED", "15"))
    outcomes = []
    for args, final in ((loadtab(), "x.dbf"), (dumptab(), "out.txt")):
        whole = timed(args, work)
        for trial in range(1, trials + 1):
            fresh_run(work)
            what = "%s interrupted, trial %d" % (final, trial)
            child = subprocess.Popen(args, cwd=work, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(generator.uniform(0.0, whole))
            child.send_signal(signal.SIGINT)
            said = child.communicate()[1].decode("latin-1")
            if child.returncode != -signal.SIGINT:
                outcomes.append("finished")
                continue
            left = [n for n in os.listdir(work) if n.startswith(".")]
            check(not left, "%s: left %r" % (what, left))
            old = OLD_TABLE if final == "x.dbf" else OLD_EXPORT
            with open(os.path.join(work, final), "rb") as f:
                data = f.read()
            if data != old:
                # The signal came once the new file was in place.
                with open(os.path.join(work, "full" + final[final.index("."):]), "rb") as f:
                    check(data == f.read(), "%s: %s is neither the old file nor the new"
                          % (what, final))
                outcomes.append("after the renames")
                continue
            # A signal that comes before the run has begun (a loaded machine
            # starts it late) ends it with no word and nothing written.
            if not said:
                outcomes.append("before the run")
                continue
            # Batch messages name the file as typed.
            check("Interrupted: %s was left as it was." % final in said,
                  "%s: stderr %r" % (what, said))
            outcomes.append("interrupted")
    check("interrupted" in outcomes, "no interrupt stopped a run: %s" % ", ".join(outcomes))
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
        exports = kill_export_at_random_times(work, trials)
        interrupts = interrupt_at_random_times(work, 4)
    print("ok: kills at every write checked %s; timed kills: %s; timed export kills: %s; "
          "interrupts: %s"
          % (", ".join("%d in the %s" % (n, p) for p, n in phases.items()), ", ".join(outcomes),
             ", ".join(exports), ", ".join(interrupts)))


if __name__ == "__main__":
    main()
