"""The real programs in tmux: signals during the editor and during a
conversion, control bytes in names, values and file names, and input files
that vanish between the start-up checks and the save.

After any signal whose default ends a program (SIGQUIT, SIGUSR1 and the
real-time signals as much as SIGINT) the terminal is as before (the shell's
prompt usable, modes, keypad mode off, cursor visible, no alternate screen)
and the status is the signal's. After SIGINT, SIGTERM and SIGHUP, which a
conversion holds until a record is whole, the files are closed and every
table is readable; the others end the program where it is. Control bytes show as CP437 glyphs
and never reach the terminal raw: the screen is not cleared, the title row
stays, the pane's title is not changed.

Usage: terminal.py CASE (signal.PROGRAM.PHASE.SIG, safety.NAME, vanished.PROGRAM,
pipe.dumptab, stall.loadtab)"""

import os
import re
import shlex
import signal
import struct
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from tmux_harness import Pane, default_timeout, skip_unless_tmux  # noqa: E402

from programs import Table, check, definition, program, write  # noqa: E402

SHELL = "PS1='PROMPT$ ' exec sh -i"
TITLE = {"loadtab": "KVX Tool Kit  (ASCII to DBF)", "dumptab": "KVX Tool Kit  (DBF to ASCII)"}


def table_bytes(fields, records):
    """A dBASE III table: fields as (name bytes, type, width)."""
    record_length = 1 + sum(f[2] for f in fields)
    data = struct.pack("<BBBBIHH20x", 3, 124, 6, 30, len(records), 32 + 32 * len(fields) + 1,
                       record_length)
    for name, kind, width in fields:
        data += struct.pack("<11sc4xBB14x", name, kind, width, 0)
    return data + b"\r" + b"".join(records) + b"\x1a"


class Shell:
    """A shell in a pane that runs one program and tells its pid and status."""

    def __init__(self, pane, work):
        self.pane = pane
        self.work = work
        pane.wait_for(r"PROMPT\$")
        self.title = pane.display("#{pane_title}")

    def start(self, *args):
        command = " ".join(shlex.quote(a) for a in args)
        self.pane.send_text("cd %s; clear; stty -g > before; sh -c 'echo $$ > pid; exec %s'"
                            % (shlex.quote(self.work), command.replace("'", "'\\''")))
        self.pane.send("Enter")

    def pid(self):
        path = os.path.join(self.work, "pid")
        deadline = time.monotonic() + default_timeout()
        while time.monotonic() < deadline:
            if os.path.exists(path):
                text = open(path).read().strip()
                if text:
                    return int(text)
            time.sleep(0.02)
        raise AssertionError("the program did not start")

    def finish(self):
        """Waits for the prompt after the program; checks the terminal and
        returns the program's exit status and the screen above the prompt."""
        pane = self.pane
        pane.wait_until(lambda: re.search(r"PROMPT\$ *$", pane.capture().rstrip()) is not None,
                        "the prompt")
        screen = pane.capture()
        check(pane.display("#{alternate_on}") == "0", "the alternate screen is still on")
        check(pane.display("#{cursor_flag}") == "1", "the cursor is hidden")
        check(pane.display("#{keypad_cursor_flag}#{keypad_flag}") == "00",
              "keypad mode is still on")
        check(pane.display("#{pane_title}") == self.title,
              "the pane's title changed to %r" % pane.display("#{pane_title}"))
        pane.send_text("echo STATUS=$?; stty -g > after; cmp -s before after && echo MODES-RESTORED")
        pane.send("Enter")
        after = pane.wait_for(r"STATUS=\d+\s+MODES-RESTORED\s+PROMPT\$")
        return int(re.search(r"STATUS=(\d+)", after).group(1)), screen


def answer(pane, prompt, key, row=20):
    """Types key at a question (on row, 0-based, or anywhere for None); a key
    typed while the question's beep sounds is dropped by the program, so it
    is typed again while the question shows."""
    regex = re.compile(prompt)

    def shown():
        return regex.search(pane.capture() if row is None else pane.rows()[row]) is not None

    pane.wait_until(shown, repr(prompt))
    for _ in range(40):
        pane.send_text(key)
        try:
            pane.wait_until(lambda: not shown(), "an answer", timeout=0.5)
            return
        except AssertionError:
            continue
    raise AssertionError("the question %r took no answer" % prompt)


def press_until_prompt(pane, key):
    """Presses key until the program has ended (a key typed during a beep
    is dropped)."""
    for _ in range(40):
        pane.send(key)
        try:
            pane.wait_until(lambda: re.search(r"PROMPT\$ *$", pane.capture().rstrip()) is not None,
                            "the prompt", timeout=0.5)
            return
        except AssertionError:
            continue
    raise AssertionError("the program took no key")


class Feeder(threading.Thread):
    """Writes ASCII records into a named pipe until its reader goes away."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path

    def run(self):
        try:
            with open(self.path, "wb", buffering=0) as pipe:
                for start in range(0, 50_000_000, 100):
                    pipe.write(b"".join(b"N%07d,%d\r\n" % (i, i % 1000)
                                        for i in range(start, start + 100)))
                    time.sleep(0.002)
        except (BrokenPipeError, OSError):
            pass


class Drain(threading.Thread):
    """Reads a named pipe slowly to its end."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.data = bytearray()

    def run(self):
        with open(self.path, "rb", buffering=0) as pipe:
            while True:
                block = pipe.read(16384)
                if not block:
                    return
                self.data += block
                time.sleep(0.005)


DUMPTAB_FIELDS = [(b"NAME", b"C", 8), (b"QTY", b"N", 4)]


def dumptab_records(count):
    return [b" N%07d%4d" % (i, i % 1000) for i in range(1, count + 1)]


def signal_case(name, phase, sig):
    with tempfile.TemporaryDirectory(prefix="kvx-signal-") as work, \
            Pane(SHELL, shell=True) as pane:
        shell = Shell(pane, work)
        feeder = drain = None
        if name == "loadtab":
            write(os.path.join(work, "x.def"), definition(b"8, C, NUMBER", b"3, N, QTY"))
            old = table_bytes([(b"OLD", b"C", 3)], [b" old"])
            write(os.path.join(work, "x.dbf"), old)
            if phase == "conversion":
                os.mkfifo(os.path.join(work, "x.txt"))
                feeder = Feeder(os.path.join(work, "x.txt"))
                feeder.start()
            else:
                write(os.path.join(work, "x.txt"), b"N0000001,1\r\n")
            shell.start(program("loadtab"), "x.def", "x.txt", "x.dbf")
            answer(pane, r"Press:  \(O\)verwrite  or  \(Q\)uit", "o", row=None)
        else:
            table = table_bytes(DUMPTAB_FIELDS, dumptab_records(200_000))
            write(os.path.join(work, "t.dbf"), table)
            if phase == "conversion":
                os.mkfifo(os.path.join(work, "out.txt"))
                drain = Drain(os.path.join(work, "out.txt"))
                drain.start()
            shell.start(program("dumptab"), "t.dbf", "out.txt")
            if phase == "conversion":
                answer(pane, r"Press \(O\)verwrite  or  \(Q\)uit", "o", row=None)
        pane.wait_for(r"  1  (NUMBER|Deleted Fl)")
        pid = shell.pid()
        if phase == "conversion":
            pane.send("F2")
            if name == "dumptab":
                answer(pane, r"Should I include the Deleted Record Flag\?", "n")
                answer(pane, r"Save a DEFINITION FILE for OUT\.TXT\?", "n")
            pane.wait_for(r"Working on record #  \(Esc = Cancel\) :   [1-9]")
        os.kill(pid, sig)
        status, _ = shell.finish()
        check(status == 128 + sig, "status %d after signal %d" % (status, sig))
        held = sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

        if name == "loadtab" and phase == "editor":
            check(open(os.path.join(work, "x.dbf"), "rb").read() == old, "the old table changed")
        if name == "loadtab" and phase == "conversion":
            # A signal is no end the user asked for: the old table stays.
            check(open(os.path.join(work, "x.dbf"), "rb").read() == old, "the old table changed")
            left = [n for n in os.listdir(work) if n.startswith(".")]
            check(not left, "temporaries left: %r" % left)
        if name == "dumptab":
            check(open(os.path.join(work, "t.dbf"), "rb").read() == table, "the table changed")
        if name == "dumptab" and phase == "editor":
            check(not os.path.exists(os.path.join(work, "out.txt")), "an ASCII file was written")
        if name == "dumptab" and phase == "conversion" and held:
            drain.join(default_timeout())
            lines = bytes(drain.data).split(b"\r\n")
            check(len(lines) > 1 and lines[-1] == b"", "the export ends within a line")
            for number, line in enumerate(lines[:-1], start=1):
                check(line == b'"N%07d","%4d"' % (number, number % 1000), "line %d: %r" % (number, line))
        if feeder:
            feeder.join(default_timeout())


# Bytes that a terminal would act on: ESC sequences (clear, reset, title),
# CSI as one byte, BEL, shift-out, DEL.
CONTROL_NAMES = [b"\x1b[2J", b"\x9b2J\x9b", b"B\x07\x07", b"\x0eSO", b"\x1bc", b"\x1b]0;X\x07",
                 b"D\x7f\x08"]
GLYPHS = ["←[2J", "¢2J¢", "B••", "♫SO", "←c", "←]0;X•", "D⌂◘"]


def check_editor_screen(pane, name):
    rows = pane.rows()
    check(TITLE[name] in rows[0], "the title row is gone: %r" % rows[0])
    screen = "\n".join(rows)
    for glyphs in GLYPHS:
        check(glyphs in screen, "%r is not shown; the screen:\n%s" % (glyphs, screen))


def safety_case(case):
    with tempfile.TemporaryDirectory(prefix="kvx-safety-") as work, \
            Pane(SHELL, shell=True) as pane:
        shell = Shell(pane, work)
        if case == "dumptab_names":
            fields = [(n, b"C", 6) for n in CONTROL_NAMES]
            values = b" " + b"".join(n.ljust(6, b"\x1b")[:6] for n in CONTROL_NAMES)
            write(os.path.join(work, "t.dbf"), table_bytes(fields, [values]))
            shell.start(program("dumptab"), "t.dbf", "out.txt")
            pane.wait_for(r"  1  Deleted Fl")
            check_editor_screen(pane, "dumptab")
            pane.send("F2")
            answer(pane, r"Should I include the Deleted Record Flag\?", "n")
            answer(pane, r"Save a DEFINITION FILE for OUT\.TXT\?", "n")
            pane.wait_until(lambda: os.path.exists(os.path.join(work, "out.txt"))
                            and "Saving" not in pane.rows()[20], "the export")
            check_editor_screen(pane, "dumptab")
            pane.send("Escape")
            status, _ = shell.finish()
            check(status == 0, "status %d" % status)
        elif case == "loadtab_names":
            write(os.path.join(work, "x.def"),
                  definition(*[b"5, C, " + n for n in CONTROL_NAMES]))
            write(os.path.join(work, "x.txt"), b"a\r\n")
            shell.start(program("loadtab"), "x.def", "x.txt", "x.dbf")
            pane.wait_for(r"  1  ")
            check_editor_screen(pane, "loadtab")
            pane.send("Escape")
            status, _ = shell.finish()
            check(status == 0, "status %d" % status)
        elif case == "loadtab_report":
            write(os.path.join(work, "x.def"),
                  definition(b"5, C, A", b"5, \x1b[2J\x1bc\x9b2J\x07, " + b"\x1b]0;X\x07"))
            write(os.path.join(work, "x.txt"), b"a\r\n")
            shell.start(program("loadtab"), "x.def", "x.txt", "x.dbf")
            pane.wait_for(r"Error in X\.DEF at line  6 \.  Press a key to end\.")
            press_until_prompt(pane, "Enter")
            status, screen = shell.finish()
            check(status == 0, "status %d" % status)
            # The report stays readable above the prompt, its bytes as glyphs.
            check("5, ←[2J←c¢2J•, ←]0;X•" in screen, "the faulty line; the screen:\n%s" % screen)
            check("Invalid field type: ←[2J←c¢2J•." in screen, "the fault; the screen:\n%s" % screen)
        elif case == "file_name":
            # tmux types U+009B as its two UTF-8 bytes, C2 9B: two CP437 glyphs.
            shell.start(program("dumptab"), "\x1b[2J\x1bc\x9b.dbf", "out.txt")
            status, screen = shell.finish()
            check(status == 0, "status %d" % status)
            check("I can't find file: ←[2J←C┬¢.DBF" in screen, "the message; the screen:\n%s" % screen)
            check("Ending...." in screen, "the screen:\n%s" % screen)
        else:
            check(False, "no safety case %r" % case)


def vanished_case(name):
    """The input file goes after the start-up checks, before the save."""
    with tempfile.TemporaryDirectory(prefix="kvx-vanished-") as work, \
            Pane(SHELL, shell=True) as pane:
        shell = Shell(pane, work)
        if name == "loadtab":
            write(os.path.join(work, "x.def"), definition(b"5, C, A"))
            write(os.path.join(work, "x.txt"), b"a\r\n")
            old = table_bytes([(b"OLD", b"C", 3)], [b" old"])
            write(os.path.join(work, "x.dbf"), old)
            shell.start(program("loadtab"), "x.def", "x.txt", "x.dbf")
            answer(pane, r"Press:  \(O\)verwrite  or  \(Q\)uit", "o", row=None)
            pane.wait_for(r"  1  A")
            os.unlink(os.path.join(work, "x.txt"))
            pane.send("F2")
            answer(pane, r"I can't read X\.TXT\.  No such file or directory\.", "x")
            answer(pane, r"X\.DBF was left as it was\.  Press a key\.", "x")
            pane.send("Escape")
            status, _ = shell.finish()
            check(status == 0, "status %d" % status)
            check(open(os.path.join(work, "x.dbf"), "rb").read() == old, "the old table changed")
        elif name == "dumptab":
            write(os.path.join(work, "t.dbf"), table_bytes(DUMPTAB_FIELDS, dumptab_records(3)))
            write(os.path.join(work, "out.txt"), b"old export\r\n")
            shell.start(program("dumptab"), "t.dbf", "out.txt")
            answer(pane, r"Press \(O\)verwrite  or  \(Q\)uit", "o", row=None)
            pane.wait_for(r"  1  Deleted Fl")
            os.unlink(os.path.join(work, "t.dbf"))
            pane.send("F2")
            answer(pane, r"Should I include the Deleted Record Flag\?", "n")
            answer(pane, r"Save a DEFINITION FILE for OUT\.TXT\?", "n")
            answer(pane, r"Error 2 occurred\.  Press a key\.", "x")
            pane.send("Escape")
            status, _ = shell.finish()
            check(status == 0, "status %d" % status)
            check(open(os.path.join(work, "out.txt"), "rb").read() == b"old export\r\n",
                  "the old ASCII file changed")
        else:
            check(False, "no vanished case %r" % name)


def broken_pipe_case():
    """The ASCII file is a named pipe whose reader leaves after one read: the
    export fails with the error of the write, and the program goes on."""
    with tempfile.TemporaryDirectory(prefix="kvx-pipe-") as work, \
            Pane(SHELL, shell=True) as pane:
        shell = Shell(pane, work)
        write(os.path.join(work, "t.dbf"), table_bytes(DUMPTAB_FIELDS, dumptab_records(200_000)))
        os.mkfifo(os.path.join(work, "out.txt"))

        def read_once():
            with open(os.path.join(work, "out.txt"), "rb", buffering=0) as pipe:
                pipe.read(100)

        reader = threading.Thread(target=read_once, daemon=True)
        reader.start()
        shell.start(program("dumptab"), "t.dbf", "out.txt")
        answer(pane, r"Press \(O\)verwrite  or  \(Q\)uit", "o", row=None)
        pane.wait_for(r"  1  Deleted Fl")
        pane.send("F2")
        answer(pane, r"Should I include the Deleted Record Flag\?", "n")
        answer(pane, r"Save a DEFINITION FILE for OUT\.TXT\?", "n")
        answer(pane, r"Error 32 occurred\.  Press a key\.", "x")
        pane.send("Escape")
        status, _ = shell.finish()
        check(status == 0, "status %d" % status)


def stalled_pipe_case():
    """Esc ends an import whose ASCII pipe has stopped delivering, after a
    burst of records quick enough to make the keyboard polls rare: the wait
    looks at the keyboard and shows the last record's number."""
    with tempfile.TemporaryDirectory(prefix="kvx-stall-") as work, \
            Pane(SHELL, shell=True) as pane:
        shell = Shell(pane, work)
        write(os.path.join(work, "x.def"), definition(b"5, C, A"))
        os.mkfifo(os.path.join(work, "x.txt"))
        release = threading.Event()

        def stall():
            with open(os.path.join(work, "x.txt"), "wb", buffering=0) as pipe:
                pipe.write(b"abcde\r\n" * 50_000)
                release.wait(2 * default_timeout())

        writer = threading.Thread(target=stall, daemon=True)
        writer.start()
        shell.start(program("loadtab"), "x.def", "x.txt", "x.dbf")
        pane.wait_for(r"  1  A")
        pane.send("F2")
        # The wait shows the last record's number: a screen that stopped
        # at an earlier count never reaches it. The default bound, since a
        # loaded machine running the sanitizer build reads the pipe slowly.
        pane.wait_for(r"(?m)Working on record #  \(Esc = Cancel\) :   50000$")
        pane.send("Escape")
        pane.wait_until(lambda: "Working on record" not in pane.rows()[22], "the import to end")
        pane.send("Escape")
        status, _ = shell.finish()
        release.set()
        check(status == 0, "status %d" % status)
        table = Table(os.path.join(work, "x.dbf"))
        check(table.count == 50_000 == table.complete_records(), "%d records" % table.count)


def long_item_case():
    """Esc ends an import inside an item that never ends (/dev/zero): the
    item reader looks at the keyboard once per block of a long item."""
    with tempfile.TemporaryDirectory(prefix="kvx-long-") as work, \
            Pane(SHELL, shell=True) as pane:
        shell = Shell(pane, work)
        write(os.path.join(work, "x.def"), definition(b"5, C, A"))
        shell.start(program("loadtab"), "x.def", "/dev/zero", "x.dbf")
        pane.wait_for(r"  1  A")
        pane.send("F2")
        pane.wait_for(r"Working on record #  \(Esc = Cancel\)")
        pane.send("Escape")
        pane.wait_until(lambda: "Working on record" not in pane.rows()[22], "the import to end",
                        timeout=5)
        # The item, cut to its field, is counted: the message waits for a key.
        pane.wait_for(r"A: 1 value cut to the field's width of 5 in record 1")
        pane.send("Enter")
        pane.send("Escape")
        status, _ = shell.finish()
        check(status == 0, "status %d" % status)
        check(Table(os.path.join(work, "x.dbf")).count <= 1, "the records of an endless item")


def main():
    skip_unless_tmux()
    if sys.argv[1] == "esc.loadtab_long_item":
        long_item_case()
        print("ok:", sys.argv[1])
        return
    if sys.argv[1] == "pipe.dumptab":
        broken_pipe_case()
        print("ok:", sys.argv[1])
        return
    if sys.argv[1] == "stall.loadtab":
        stalled_pipe_case()
        print("ok:", sys.argv[1])
        return
    kind, _, rest = sys.argv[1].partition(".")
    if kind == "signal":
        name, phase, sig = rest.split(".")
        signal_case(name, phase, getattr(signal, "SIG" + sig))
    elif kind == "safety":
        safety_case(rest)
    elif kind == "vanished":
        vanished_case(rest)
    else:
        check(False, "no case %r" % sys.argv[1])
    print("ok:", sys.argv[1])


if __name__ == "__main__":
    main()
