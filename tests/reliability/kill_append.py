"""A LOADTAB --append killed with SIGKILL leaves the table and its memo file
as the readers read the old table: python3-dbfread, python3-dbf and GDAL
find the old count, the old records and their memos, the header's first 32
bytes and the old records (with their end mark) are byte for byte as they
were, and so are the memo file's old blocks. The next append then ends with
the old records and its own, read back by the same readers.

Two kinds of trial, as for the import (kill_import.py):
- a small append with memos killed at each of its file writes in turn
  (strace stops it as it enters the write): the memos, the pages of records,
  the end mark replaced, the count;
- a large append killed after a time drawn from a fixed seed (KVX_KILL_SEED
  chooses another).
SIGINT at random times cuts both files back byte for byte.
A kill after the count is written leaves the whole append; any other leaves
the old table. Only a kill between the last two writes (the first new
record's flag over the old end mark, then the count) leaves the mark
replaced: readers by the count (python3-dbf, GDAL, dBASE itself) still read
the old table, python3-dbfread, which reads to the mark, the whole append.

The table is dBASE III with a .dbt, or with KIND vfp a Visual FoxPro table
with a .fpt (its next free block big-endian) and a nullable field's
_NullFlags.

Usage: kill_append.py [TRIALS [KIND]]"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbf
import dbfread

from programs import SKIP, Table, check, definition, program, sanitized, write

OLD_RECORDS = 3
SMALL_RECORDS = 6_000  # three pages of 64 KB with DBPOOL unset
LARGE_RECORDS = 300_000 if sanitized() else 1_000_000
MEMO_EVERY = 500
COPIES = 0
# The memo file's extension and the byte order of its next free block.
MEMO = ("dbt", "little")


def line(i):
    note = b"memo of record %d" % i if i % MEMO_EVERY == 0 or i <= OLD_RECORDS else b""
    return b"N%07d,%d,%s\r\n" % (i, i % 100000, note)


def pieces(first, last):
    for start in range(first, last + 1, 50_000):
        yield b"".join(line(i) for i in range(start, min(start + 50_000, last + 1))), 1


def loadtab(*words):
    return [program("loadtab"), "--batch"] + list(words)


def quiet_run(args, work, env=None):
    return subprocess.run(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, env=env)


def traced_env():
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def memo_file():
    return "x." + MEMO[0]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def read_by_count(path, count):
    """The records as python3-dbf reads them, by the header's count, as
    (number, memo) each; GDAL must count as many."""
    # python3-dbf keeps what it read of a file by its name: a copy of a new name.
    global COPIES
    COPIES += 1
    copy = os.path.join(os.path.dirname(path), "copy%d" % COPIES)
    shutil.copy(path, copy + ".dbf")
    shutil.copy(path[:-3] + MEMO[0], copy + "." + MEMO[0])
    table = dbf.Table(copy + ".dbf")
    table.open(dbf.READ_ONLY)
    records = [(r["number"].strip(), (r["note"] or "").strip()) for r in table]
    table.close()
    os.unlink(copy + ".dbf")
    os.unlink(copy + "." + MEMO[0])
    ogr = subprocess.run(["ogrinfo", "-ro", "-al", "-so", path], capture_output=True, text=True)
    check(ogr.returncode == 0 and "Feature Count: %d" % count in ogr.stdout,
          "%s: GDAL says %r" % (path, ogr.stdout[-400:] + ogr.stderr))
    return records


def read_by_mark(path):
    """The records as python3-dbfread reads them: up to the end mark."""
    return [(r["NUMBER"], r["NOTE"] or "") for r in dbfread.DBF(path)]


def expected(count):
    return [("N%07d" % i, ("memo of record %d" % i) if i % MEMO_EVERY == 0 or i <= OLD_RECORDS
             else "") for i in range(1, count + 1)]


class Old:
    """The table before the append: its bytes, its memo file's."""

    def __init__(self, work):
        self.work = work
        write(os.path.join(work, "old.txt"), b"".join(line(i) for i in range(1, OLD_RECORDS + 1)))
        run = quiet_run(loadtab("--overwrite", "x.def", "old.txt", "x.dbf"), work)
        check(run.returncode == 0, "the old table: %r" % run.stderr)
        self.table = read(os.path.join(work, "x.dbf"))
        self.memo = read(os.path.join(work, memo_file()))
        self.saved = os.path.join(work, "saved")
        os.makedirs(self.saved, exist_ok=True)
        for name in ("x.dbf", memo_file()):
            shutil.copy(os.path.join(work, name), os.path.join(self.saved, name))

    def put_back(self):
        for name in ("x.dbf", memo_file()):
            shutil.copy(os.path.join(self.saved, name), os.path.join(self.work, name))

    def check_left(self, what, appended):
        """The table a killed append left: the old one for every reader, or
        the whole append (once the count was written); returns which."""
        path = os.path.join(self.work, "x.dbf")
        table, memo = read(path), read(os.path.join(self.work, memo_file()))
        count = Table(path).count
        if count == OLD_RECORDS + appended:
            check(read_by_count(path, count) == expected(count) == read_by_mark(path),
                  "%s: the whole append" % what)
            return "appended"
        # The old records' end mark stays until the last two writes: the
        # first new record's flag over it, then the count.
        old_end = len(self.table) - 1
        check(table[:old_end] == self.table[:old_end], "%s: the old records or header changed" % what)
        marked = table[old_end] == self.table[old_end]
        check(marked or table[old_end] == 0x20, "%s: the end mark" % what)
        check(memo[4:len(self.memo)] == self.memo[4:], "%s: the old memos changed" % what)
        check(int.from_bytes(memo[:4], MEMO[1]) >= int.from_bytes(self.memo[:4], MEMO[1]),
              "%s: the memo file's next free block went down" % what)
        check(read_by_count(path, OLD_RECORDS) == expected(OLD_RECORDS),
              "%s: python3-dbf does not read the old table" % what)
        # Between the last two writes the records are all written and the
        # mark gone: a reader that goes by the mark reads them all.
        by_mark = read_by_mark(path)
        check(by_mark == expected(OLD_RECORDS if marked else OLD_RECORDS + appended),
              "%s: dbfread reads %d records" % (what, len(by_mark)))
        return "old" if marked else "mark replaced"

    def append_again(self, what, appended):
        """The next append over what the kill left ends with old + new."""
        run = quiet_run(loadtab("--append", "x.txt", "x.dbf"), self.work)
        check(run.returncode == 0, "%s, appended again: %r" % (what, run.stderr))
        count = OLD_RECORDS + appended
        check(Table(os.path.join(self.work, "x.dbf")).count == count, "%s, again: count" % what)
        check(read_by_count(os.path.join(self.work, "x.dbf"), count) == expected(count)
              == read_by_mark(os.path.join(self.work, "x.dbf")),
              "%s, appended again: the records" % what)
        table = Table(os.path.join(self.work, "x.dbf"))
        check(table.size == table.header_length + count * table.record_length + 1,
              "%s, appended again: the file does not end with its records" % what)


def kill_at_every_write(work, old):
    write(os.path.join(work, "x.txt"), list(pieces(OLD_RECORDS + 1, OLD_RECORDS + SMALL_RECORDS)))
    count = quiet_run(["strace", "-f", "-c", "-o", os.path.join(work, "trace"),
                       "-e", "trace=pwrite64"] + loadtab("--append", "x.txt", "x.dbf"),
                      work, traced_env())
    check(count.returncode == 0, "the traced append fails: %r" % count.stderr)
    writes = 0
    for row in read(os.path.join(work, "trace")).decode().splitlines():
        if row.strip().endswith("pwrite64"):
            writes = int(row.split()[3])
    check(writes > 20, "the append makes %d writes" % writes)
    outcomes = {"old": 0, "mark replaced": 0, "appended": 0}
    for n in range(1, writes + 1):
        old.put_back()
        what = "kill at write %d of %d" % (n, writes)
        run = quiet_run(["strace", "-f", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                         "inject=pwrite64:signal=KILL:when=%d" % n]
                        + loadtab("--append", "x.txt", "x.dbf"), work, traced_env())
        check(run.returncode != 0, "%s: the append was not stopped" % what)
        left = old.check_left(what, SMALL_RECORDS)
        outcomes[left] += 1
        # Now and then, and at the last writes, the next append over what
        # the kill left.
        if left != "appended" and (n % 7 == 1 or n >= writes - 2):
            old.append_again(what, SMALL_RECORDS)
    check(outcomes["old"] > 0, "no kill left the old table")
    return outcomes


def kill_at_random_times(work, old, trials):
    write(os.path.join(work, "x.txt"), list(pieces(OLD_RECORDS + 1, OLD_RECORDS + LARGE_RECORDS)))
    old.put_back()
    started = time.monotonic()
    check(quiet_run(loadtab("--append", "x.txt", "x.dbf"), work).returncode == 0,
          "the whole large append fails")
    whole = time.monotonic() - started
    old.whole = whole
    generator = random.Random(os.environ.get("KVX_KILL_SEED", "25"))
    outcomes = []
    for trial in range(1, trials + 1):
        old.put_back()
        child = subprocess.Popen(loadtab("--append", "x.txt", "x.dbf"), cwd=work,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        time.sleep(generator.uniform(0.0, whole))
        child.send_signal(signal.SIGKILL)
        if child.wait() != -signal.SIGKILL:
            outcomes.append("finished")
            continue
        outcomes.append(old.check_left("timed trial %d" % trial, LARGE_RECORDS))
    check("old" in outcomes, "no timed kill stopped an append: %s" % ", ".join(outcomes))
    return outcomes


def interrupt_at_random_times(work, old, trials):
    """SIGINT during the large append cuts the table and its memo file back
    byte for byte, and the run's last words say so."""
    generator = random.Random(os.environ.get("KVX_KILL_SEED", "25"))
    outcomes = []
    for trial in range(1, trials + 1):
        old.put_back()
        what = "interrupt %d" % trial
        child = subprocess.Popen(loadtab("--append", "x.txt", "x.dbf"), cwd=work,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        time.sleep(generator.uniform(0.0, old.whole))
        child.send_signal(signal.SIGINT)
        said = child.communicate()[1].decode("latin-1")
        if child.returncode != -signal.SIGINT:
            outcomes.append("finished")
            continue
        if not said:
            outcomes.append("before the run")
            continue
        check("Interrupted: x.dbf was left as it was." in said, "%s: stderr %r" % (what, said))
        check(read(os.path.join(work, "x.dbf")) == old.table, "%s: the table changed" % what)
        check(read(os.path.join(work, memo_file())) == old.memo,
              "%s: the memo file changed" % what)
        outcomes.append("cut back")
    check("cut back" in outcomes, "no interrupt stopped an append: %s" % ", ".join(outcomes))
    return outcomes


def main():
    for tool in ("strace", "ogrinfo"):
        if shutil.which(tool) is None:
            print("%s is not installed (scripts/install-deps.sh): skipped" % tool)
            sys.exit(SKIP)
    global MEMO
    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 6
    vfp = len(sys.argv) > 2 and sys.argv[2] == "vfp"
    fields = (b"8, C, NUMBER", b"5, N, QTY", b"10, M, NOTE")
    if vfp:
        MEMO = ("fpt", "big")
        fields = (b"--kind vfp", b"8, C, NUMBER", b"5, N NULL, QTY", b"4, M, NOTE")
    with tempfile.TemporaryDirectory(prefix="kvx-kill-append-") as work:
        write(os.path.join(work, "x.def"), definition(*fields))
        old = Old(work)
        writes = kill_at_every_write(work, old)
        timed = kill_at_random_times(work, old, trials)
        interrupts = interrupt_at_random_times(work, old, 4)
    print("ok: kills at every write left %s; timed kills: %s; interrupts: %s"
          % (", ".join("%s %d times" % item for item in writes.items()), ", ".join(timed),
             ", ".join(interrupts)))


if __name__ == "__main__":
    main()
