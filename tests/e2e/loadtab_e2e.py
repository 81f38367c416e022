"""LOADTAB in a real terminal: start-up, the editor with a few fields, Tab and
Down, a width changed, F2, the progress line, Esc during the import and Esc
again; then the table is read back with python3-dbfread.

With the argument "append": --append on an existing table, the (A)ppend
answer, F2 and Esc during the import (the table as it was, byte for byte),
then F2 on a file of records (the table with the old records and the new).

The ASCII file is a named pipe that this script feeds, so the import runs for
as long as the test needs to see its progress line."""

import os
import re
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, binary, check, skip_unless_tmux  # noqa: E402

DEFINITION = (
    "Definition file for: DATA.TXT.  Use with LOADTAB to create dBase files.\r\n"
    "line 2\r\nline 3\r\nline 4\r\n"
    "    10 , C , NAME\r\n"
    "     5 , N , QTY\r\n"
    "    -1 , C , SKIP\r\n"
    "     1 , L , OK\r\n"
)


def record(i):
    return "N%07d,%d,\"skip, this\",%s\r\n" % (i, i % 1000, "T" if i % 2 else "F")


def python_with_dbfread():
    """This interpreter, or another python3 on PATH, that has dbfread."""
    candidates = [sys.executable]
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        candidates.append(os.path.join(directory, "python3"))
    for python in candidates:
        if os.access(python, os.X_OK) and subprocess.run(
                [python, "-c", "import dbfread"], capture_output=True).returncode == 0:
            return python
    raise AssertionError("no python3 with dbfread found")


READ_BACK = """
import json, sys, dbfread
table = dbfread.DBF(sys.argv[1], char_decode_errors="strict")
print(json.dumps({"fields": [[f.name, f.type, f.length] for f in table.fields],
                  "records": [[r["NAME"], r["QTY"], r["OK"]] for r in table]}))
"""


def read_table(path):
    import json
    out = subprocess.run([python_with_dbfread(), "-c", READ_BACK, path],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)


class Feeder(threading.Thread):
    """Writes records into the pipe until the reader closes it."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.written = 0

    def run(self):
        try:
            with open(self.path, "wb", buffering=0) as pipe:
                while self.written < 10_000_000:
                    pipe.write("".join(record(self.written + k + 1) for k in range(50)).encode())
                    self.written += 50
                    threading.Event().wait(0.002)
        except BrokenPipeError:
            pass


def cursor(pane):
    return pane.display("#{cursor_y},#{cursor_x}")


def append():
    skip_unless_tmux()
    program = os.path.join(os.environ.get("KVX_BUILD_DIR", binary("..")), "loadtab")
    with tempfile.TemporaryDirectory(prefix="loadtab-e2e-") as work:
        with open(os.path.join(work, "data.def"), "w", newline="") as f:
            f.write(DEFINITION.replace("    10 , C , NAME", "     8 , C , NAME"))
        with open(os.path.join(work, "old.txt"), "w", newline="") as f:
            f.write("".join(record(i) for i in range(1, 4)))
        subprocess.run([program, "--batch", "data.def", "old.txt", "out.dbf"], cwd=work,
                       check=True, capture_output=True)
        with open(os.path.join(work, "out.dbf"), "rb") as f:
            old = f.read()
        os.mkfifo(os.path.join(work, "data.txt"))
        with Pane([program, "--append", "data.def", "data.txt", "out.dbf"], cwd=work) as pane:
            pane.wait_for(r"OUT.DBF exists.  Append to it, Overwrite it or Quit\?")
            pane.wait_for(re.escape("Press:  (A)ppend,  (O)verwrite  or  (Q)uit  -->"))
            pane.send_text("a")
            pane.wait_for(r"  2  QTY")
            feeder = Feeder(os.path.join(work, "data.txt"))
            feeder.start()
            pane.send("F2")
            pane.wait_for(r"Working on record #  \(Esc = Cancel\) :   [1-9]\d*")
            pane.send("Escape")
            pane.wait_for(r"OUT.DBF was left as it was.  Press a key.")
            feeder.join(timeout=20)
            check(not feeder.is_alive(), "the import kept reading after Esc")
            with open(os.path.join(work, "out.dbf"), "rb") as f:
                check(f.read() == old, "Esc changed the table")
            pane.send("Enter")
            pane.send("Escape")
            check(pane.wait_exit() == 0)
        os.unlink(os.path.join(work, "data.txt"))
        with open(os.path.join(work, "data.txt"), "w", newline="") as f:
            f.write("".join(record(i) for i in range(4, 1004)))
        with Pane([program, "--append", "data.def", "data.txt", "out.dbf"], cwd=work) as pane:
            pane.wait_for(re.escape("Press:  (A)ppend,  (O)verwrite  or  (Q)uit  -->"))
            pane.send_text("A")
            pane.wait_for(r"  2  QTY")
            pane.send("F2")
            pane.wait_until(lambda: read_table(os.path.join(work, "out.dbf"))["records"][-1:]
                            == [["N%07d" % 1003, 3, True]], "the records appended")
            pane.send("Escape")
            check(pane.wait_exit() == 0)
        records = read_table(os.path.join(work, "out.dbf"))["records"]
        check(records == [["N%07d" % i, i % 1000, i % 2 == 1] for i in range(1, 1004)],
              records[:5])
    print("loadtab e2e: Esc left the table as it was, then 1000 records appended")


def main():
    if sys.argv[1:] == ["append"]:
        return append()
    skip_unless_tmux()
    program = os.path.join(os.environ.get("KVX_BUILD_DIR", binary("..")), "loadtab")
    with tempfile.TemporaryDirectory(prefix="loadtab-e2e-") as work:
        with open(os.path.join(work, "data.def"), "w", newline="") as f:
            f.write(DEFINITION)
        os.mkfifo(os.path.join(work, "data.txt"))
        with Pane([program, "data.def", "data.txt", "out.dbf"], cwd=work) as pane:
            screen = pane.wait_for(r"  2  QTY")
            check("KVX Tool Kit  (ASCII to DBF)" in screen, screen)
            rows = pane.rows()
            check(rows[6][4:19] == "  1  NAME      ", rows[6])
            check(rows[7][4:19] == "  2  QTY       ", rows[7])
            check("ctrl-A" not in screen, screen)
            check(cursor(pane) == "6,9", cursor(pane))

            # Type, then Width of NAME: 8 instead of 10; Down stores it.
            pane.send("Tab")
            pane.wait_until(lambda: cursor(pane) == "6,28", "the Type cell")
            pane.send("Tab")
            pane.wait_until(lambda: cursor(pane) == "6,37", "the Width cell")
            pane.send("C-Home")
            pane.send_text("8")
            pane.send("Down")
            pane.wait_until(lambda: cursor(pane) == "7,37", "the Width cell of QTY")
            rows = pane.rows()
            check(rows[6][37:40] == "  8", rows[6])
            check(rows[18][66:71] == "   14", rows[18])

            feeder = Feeder(os.path.join(work, "data.txt"))
            feeder.start()
            pane.send("F2")
            screen = pane.wait_for(r"Working on record #  \(Esc = Cancel\) :   [1-9]\d*")
            progress = pane.rows()[22]
            check(progress.startswith(" " * 17 + "Working on record #"), progress)
            shown = int(re.search(r":   (\d+)", progress).group(1))
            pane.send("Escape")
            pane.wait_until(lambda: pane.rows()[22].strip() == "", "the progress line to go")
            feeder.join(timeout=20)
            check(not feeder.is_alive(), "the import kept reading after Esc")
            pane.send("Escape")
            check(pane.wait_exit() == 0)

        table = read_table(os.path.join(work, "out.dbf"))
        check(table["fields"] == [["NAME", "C", 8], ["QTY", "N", 5], ["OK", "L", 1]], table["fields"])
        records = table["records"]
        check(shown <= len(records) < feeder.written, (shown, len(records), feeder.written))
        for i, (name, qty, ok) in enumerate(records, start=1):
            check([name, qty, ok] == ["N%07d" % i, i % 1000, i % 2 == 1], (i, name, qty, ok))
    print("loadtab e2e: %d records imported before Esc" % len(records))


if __name__ == "__main__":
    main()
