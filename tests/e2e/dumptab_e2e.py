"""DUMPTAB in a real terminal: start-up, the editor with entry 1 out of reach,
a field deleted with ctrl-D, F2 with both questions answered, Esc; then the
ASCII file and the definition file are checked byte for byte.

    dumptab_e2e.py [uncounted]

With "uncounted" the table's header counts one of its three records: the
export writes that one and the message row says how many more the file
holds, until a key is pressed."""

import os
import re
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, binary, check, skip_unless_tmux  # noqa: E402

FIELDS = [("NAME", b"C", 8, 0), ("CITY", b"C", 6, 0), ("QTY", b"N", 4, 0)]
RECORDS = [b" SMITH   Paris    7", b"*JONES   Rome    12", b' "Q", R  Oslo     0']


def write_table(path, count=len(RECORDS)):
    record_length = 1 + sum(f[2] for f in FIELDS)
    with open(path, "wb") as out:
        out.write(struct.pack("<BBBBIHH20x", 3, 126, 1, 1, count,
                              32 + 32 * len(FIELDS) + 1, record_length))
        for name, kind, width, decimals in FIELDS:
            out.write(struct.pack("<11sc4xBB14x", name.encode(), kind, width, decimals))
        out.write(b"\r" + b"".join(RECORDS) + b"\x1a")


def answer(pane, prompt, key):
    """Types key at a question. The program drops keys typed while its beep
    sounds, so the key is typed again while the question is still shown."""
    regex = re.compile(prompt)
    pane.wait_for(prompt)
    for _ in range(20):
        pane.send_text(key)
        try:
            pane.wait_until(lambda: not regex.search(pane.rows()[20]), "an answer", timeout=1)
            return
        except AssertionError:
            continue
    raise AssertionError("the question %r took no answer" % prompt)


def cursor(pane):
    return pane.display("#{cursor_y},#{cursor_x}")


def uncounted(program):
    with tempfile.TemporaryDirectory(prefix="dumptab-e2e-") as work:
        write_table(os.path.join(work, "t.dbf"), count=1)
        with Pane([program, "t.dbf", "out.txt"], cwd=work) as pane:
            pane.wait_for(r"  1  Deleted Fl")
            pane.send("F2")
            answer(pane, r"Should I include the Deleted Record Flag\?  Press \(Y\)es or \(N\)o -->",
                   "n")
            answer(pane, r"Save a DEFINITION FILE for OUT\.TXT\?  Press \(Y\)es or \(N\)o -->", "n")
            notice = "2 records beyond the header's count: see --recover.  Press a key."
            pane.wait_until(lambda: notice in pane.rows()[20], "the notice on the message row")
            pane.send_text("x")
            pane.wait_until(lambda: notice not in pane.rows()[20], "the key to clear the notice")
            pane.send("Escape")
            pane.wait_exit()
        with open(os.path.join(work, "out.txt"), "rb") as f:
            ascii_file = f.read()
        check(ascii_file == b'"SMITH","Paris","   7"\r\n', ascii_file)
    print("dumptab e2e, uncounted records: passed")


def main():
    skip_unless_tmux()
    program = os.path.join(os.environ.get("KVX_BUILD_DIR", binary("..")), "dumptab")
    if sys.argv[1:] == ["uncounted"]:
        return uncounted(program)
    with tempfile.TemporaryDirectory(prefix="dumptab-e2e-") as work:
        write_table(os.path.join(work, "t.dbf"))
        with Pane([program, "t.dbf", "out.txt"], cwd=work) as pane:
            screen = pane.wait_for(r"  1  Deleted Fl")
            check("KVX Tool Kit  (DBF to ASCII)" in screen, screen)
            rows = pane.rows()
            check(rows[7].startswith("  ") and "NAME" in rows[7], rows[7])
            # Row 8 (0-based 7), the Name cell of entry 2.
            pane.wait_until(lambda: cursor(pane) == "7,9", "the cursor on entry 2")
            pane.send("Up")
            pane.send("C-PgUp")
            pane.send("PgUp")
            pane.wait_until(lambda: cursor(pane) == "7,9", "the cursor to stay on entry 2")

            pane.send("C-d")
            pane.wait_until(lambda: "CITY" in pane.rows()[7], "NAME to be deleted")
            check("QTY" in pane.rows()[8] and "QTY" not in pane.rows()[9])

            pane.send("F2")
            answer(pane, r"Should I include the Deleted Record Flag\?  Press \(Y\)es or \(N\)o -->",
                   "y")
            answer(pane, r"Save a DEFINITION FILE for OUT\.TXT\?  Press \(Y\)es or \(N\)o -->", "y")
            definition = os.path.join(work, "out.def")
            pane.wait_until(lambda: os.path.exists(definition), "the definition file")
            pane.wait_until(lambda: "Saving" not in pane.rows()[20], "the save to end")
            pane.send("Escape")
            pane.wait_exit()
            # tmux may mark the pane dead a moment before it has the status.
            pane.wait_until(lambda: pane.display("#{pane_dead_status}#{pane_dead_signal}") != "",
                            "the exit status")
            status = pane.display("#{pane_dead_status}")
            check(status == "0", (status, pane.display("#{pane_dead_signal}")))
            check(pane.display("#{alternate_on}") == "0")

        with open(os.path.join(work, "out.txt"), "rb") as f:
            ascii_file = f.read()
        expected = (b'"","Paris","   7"\r\n'
                    b'"*","Rome","  12"\r\n'
                    b'"","Oslo","   0"\r\n')
        check(ascii_file == expected, ascii_file)
        with open(definition, "rb") as f:
            lines = f.read().split(b"\r\n")
        check(lines[0] == b"Definition file for: OUT.TXT.  Use with LOADTAB to create dBase files.")
        check(lines[4:] == [b"     1 , C , Deleted Fl", b"     6 , C , CITY      ",
                             b"     4 , N , QTY       ", b""], lines[4:])
    print("dumptab e2e: passed")


if __name__ == "__main__":
    main()
