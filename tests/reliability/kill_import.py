"""A LOADTAB import killed with SIGKILL at random moments leaves a table that
python3-dbfread and dbview open, whose header counts exactly the records
that stand in full in the file before its end-of-file mark: the library
writes a buffer of new records behind the mark that ends the counted ones,
then replaces that mark, then raises the count. Only a kill between those
last two writes of a few bytes leaves the count one buffer behind. Every
record counted holds its line of the ASCII file.

Usage: kill_import.py [TRIALS]"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbfread

from programs import MB, Table, check, definition, program, write

# Enough for the kills to land in the middle of the import; under the
# sanitizer the import runs slower, so fewer records do.
RECORDS = 300_000 if os.environ.get("KVX_SANITIZED") == "1" else 1_000_000
PAGE = 64 * 1024  # the library's buffer with DBPOOL unset


def line(i):
    return b"N%07d,%d,name %d\r\n" % (i, i % 100000, i % 977)


def ascii_pieces():
    for start in range(1, RECORDS + 1, 50_000):
        yield b"".join(line(i) for i in range(start, min(start + 50_000, RECORDS + 1))), 1


def import_for(work, seconds):
    """Starts the import, kills it after seconds (None: lets it end)."""
    child = subprocess.Popen([program("loadtab"), "--batch", "--overwrite", "x.def", "x.txt", "x.dbf"],
                             cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    if seconds is not None:
        time.sleep(seconds)
        child.send_signal(signal.SIGKILL)
    return child.wait()


def check_table(work, trial):
    path = os.path.join(work, "x.dbf")
    if not os.path.exists(path):
        return "before the table"
    table = Table(path)
    check(table.fields == [("NUMBER", "C", 8), ("QTY", "N", 5), ("NAME", "C", 10)],
          "trial %d: fields %r" % (trial, table.fields))
    complete = table.complete_records()
    capacity = (PAGE - 1) // table.record_length
    seen = len(dbfread.DBF(path, char_decode_errors="strict"))
    behind = seen - table.count
    check(behind == 0 or (behind == capacity and table.count % capacity == 0),
          "trial %d: the header counts %d records, dbfread sees %d" % (trial, table.count, seen))
    check(seen <= complete <= seen + capacity,
          "trial %d: %d records seen, %d in the file" % (trial, seen, complete))
    for number in sorted({1, table.count // 2, table.count} - {0}):
        record = table.record(number)
        want = b" " + b"N%07d" % number + (b"%d" % (number % 100000)).ljust(5) + \
            (b"name %d" % (number % 977)).ljust(10)
        check(record == want, "trial %d: record %d is %r" % (trial, number, record))
    info = subprocess.run(["dbview", "-i", "-o", path], capture_output=True, text=True)
    check(info.returncode == 0 and "Number of recs: %d" % table.count in info.stdout,
          "trial %d: dbview says %r" % (trial, info.stdout + info.stderr))
    return "%d records" % table.count


def main():
    if shutil.which("dbview") is None:
        print("dbview is not installed (scripts/install-deps.sh): skipped")
        sys.exit(77)
    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    random.seed(os.environ.get("KVX_KILL_SEED", str(time.time_ns())))
    with tempfile.TemporaryDirectory(prefix="kvx-kill-") as work:
        write(os.path.join(work, "x.def"),
              definition(b"8, C, NUMBER", b"5, N, QTY", b"10, C, NAME"))
        write(os.path.join(work, "x.txt"), list(ascii_pieces()))
        # One whole import tells how long the kills may wait.
        started = time.monotonic()
        check(import_for(work, None) == 0, "the whole import fails")
        whole = time.monotonic() - started
        check(Table(os.path.join(work, "x.dbf")).count == RECORDS, "the whole import's count")
        seen = []
        for trial in range(1, trials + 1):
            if os.path.exists(os.path.join(work, "x.dbf")):
                os.unlink(os.path.join(work, "x.dbf"))
            status = import_for(work, random.uniform(0.0, whole))
            seen.append(check_table(work, trial) if status == -signal.SIGKILL else "finished")
        print("ok:", ", ".join(seen))


if __name__ == "__main__":
    main()
