"""What the terminal shows of the cell buffer: glyphs, colours, the cursor
shape, the notice of a small terminal, and what stays when a program ends.

Usage: test_screen.py CASE, one of the functions named in CASES.
"""

import os
import sys
import tempfile

from tmux_harness import Pane, binary, check, skip_unless_tmux

FRAME_TOP = "\u2554" + "\u2550" * 38 + "\u2557"
FRAME_BOTTOM = "\u255a" + "\u2550" * 38 + "\u255d"
CONTROLS = "Controls \u2190\u00a2\u2022\u2190[2J\u263a\u2192\u2302 |"


def frame_colours():
    """CP437 frame and block characters become their glyphs, PC colours SGR colours."""
    with Pane([binary("termcheck"), "frame"]) as pane:
        pane.wait_for("shape overwrite")
        rows = pane.rows()
        check(rows[2] == " " + FRAME_TOP, rows[2])
        check(rows[3].startswith(" \u2551 Blocks \u2591\u2592\u2593\u2588\u2584\u2580\u25a0 caf\u00e9"), rows[3])
        check(rows[3].rstrip().endswith("\u2551"), rows[3])
        check(rows[6] == " " + FRAME_BOTTOM, rows[6])
        expect = [
            # (row, column, char, fg, bg): PC order mapped to ANSI, bright as 8-15
            (1, 3, "T", 15, 1),       # 0x4F bright white on red
            (3, 2, "\u2554", 11, 4),  # 0x1E yellow on blue
            (4, 2, "\u2551", 11, 4),
            (4, 4, "B", 0, 7),        # 0x70 black on light grey
            (10, 1, "c", 6, 0),       # 0x03 cyan on black
            (11, 1, "b", 7, 8),       # 0x87: blink shown as a bright background
        ]
        for row, column, char, fg, bg in expect:
            cell = pane.cells(row)[column - 1]
            check((cell.char, cell.fg, cell.bg) == (char, fg, bg), (row, column, cell))
        pane.send("Escape")
        check(pane.wait_exit() == 0)


def control_bytes():
    """ESC, CSI, BEL and an erase sequence in the buffer show as glyphs and do nothing."""
    log = tempfile.NamedTemporaryFile(prefix="kvx-raw-", delete=False).name
    try:
        with Pane([binary("termcheck"), "frame"], raw_log=log) as pane:
            pane.wait_for("shape overwrite")
            rows = pane.rows()
            check(rows[4].startswith(" \u2551 " + CONTROLS), rows[4])
            # Nothing was cleared or moved by the bytes: the frame and the lines after it stand.
            check(rows[2] == " " + FRAME_TOP and rows[6] == " " + FRAME_BOTTOM, rows)
            check(rows[8] == "bright white on red", rows[8])
            pane.send("Escape")
            pane.wait_exit()
        raw = open(log, "rb").read().decode("utf-8")
        check("\x07" not in raw, "a BEL reached the terminal")
        c1 = [hex(ord(c)) for c in raw if 0x80 <= ord(c) < 0xA0]
        check(not c1, "C1 controls reached the terminal: %s" % c1)
        check("\u2190[2J" in raw, "the erase sequence did not arrive as glyphs")
    finally:
        os.unlink(log)


def cursor_shape(term, insert_bytes, overwrite_bytes, reset_bytes):
    log = tempfile.NamedTemporaryFile(prefix="kvx-raw-", delete=False).name
    try:
        with Pane([binary("termcheck"), "frame"], term=term, raw_log=log) as pane:
            pane.wait_for("shape overwrite")
            pane.send("a")
            pane.wait_for("shape insert")
            pane.send("a")
            pane.wait_for("shape overwrite")
            pane.send("Escape")
            pane.wait_exit()
        raw = open(log, "rb").read()
        first = raw.find(overwrite_bytes)
        insert = raw.find(insert_bytes, first + 1)
        back = raw.find(overwrite_bytes, insert + 1)
        check(0 <= first < insert < back, (term, raw[-400:]))
        if reset_bytes:
            check(raw.rfind(reset_bytes) > back, "the cursor shape was not reset at the end")
    finally:
        os.unlink(log)


def cursor_shape_xterm():
    """With DECSCUSR, insert mode is a block cursor and overwrite an underline."""
    cursor_shape("xterm-256color", b"\x1b[1 q", b"\x1b[3 q", b"\x1b[0 q")


def cursor_shape_visibility():
    """Without cursor styles (screen), insert mode is the very visible cursor."""
    cursor_shape("screen-256color", b"\x1b[34l", b"\x1b[34h", None)


def small_terminal():
    """A 70 x 20 pane shows a notice until it is enlarged; resizing redraws."""
    with Pane([binary("termcheck"), "frame"], width=70, height=20) as pane:
        pane.wait_for(r"Please enlarge the terminal to 80 x 25 \(now 70 x 20\)\.")
        check("TERMCHECK" not in pane.capture())
        pane.resize(80, 25)
        pane.wait_for(FRAME_TOP)
        check("Please enlarge" not in pane.capture())
        pane.resize(79, 25)
        pane.wait_for(r"\(now 79 x 25\)")
        pane.resize(100, 30)
        pane.wait_for(FRAME_TOP)
        rows = pane.rows()
        check(rows[2] == " " + FRAME_TOP and rows[11].startswith("shape overwrite"), rows)
        pane.send("Escape")
        check(pane.wait_exit() == 0)


def larger_terminal():
    """A larger terminal shows the screen at its top-left."""
    with Pane([binary("termcheck"), "frame"], width=120, height=40) as pane:
        pane.wait_for("shape overwrite")
        rows = pane.rows()
        check(rows[0].startswith("  TERMCHECK"), rows[0])
        check(rows[2] == " " + FRAME_TOP, rows[2])
        check(all(row == "" for row in rows[25:]), rows[25:])
        check(pane.display("#{cursor_x},#{cursor_y}") == "29,4")
        pane.send("Escape")
        check(pane.wait_exit() == 0)


def cleared_at_end():
    """After an editor-like run the screen is gone and the shell's screen is back."""
    with Pane("echo BEFORE; %s frame; echo STATUS=$?; sleep 60" % binary("termcheck"),
              shell=True) as pane:
        pane.wait_for("shape overwrite")
        pane.send("Escape")
        screen = pane.wait_for("STATUS=0")
        check("TERMCHECK" not in screen and "\u2554" not in screen, screen)
        check(screen.split("\n")[:2] == ["BEFORE", "STATUS=0"], screen)
        check(pane.display("#{alternate_on} #{cursor_flag}") == "0 1")


def messages_kept():
    """A start-up that ends keeps its console lines readable in the terminal."""
    with Pane("echo BEFORE; %s messages; echo STATUS=$?; sleep 60" % binary("termcheck"),
              shell=True) as pane:
        screen = pane.wait_for("STATUS=0")
        lines = screen.split("\n")
        check(lines[:7] == ["BEFORE", " TERMCHECK messages", "", "Checking SAMPLE.DBF",
                             "Box \u2554\u2550\u2557 caf\u00e9", "Ending....", "STATUS=0"], lines)
        check(pane.display("#{alternate_on} #{cursor_flag}") == "0 1")


CASES = [frame_colours, control_bytes, cursor_shape_xterm, cursor_shape_visibility,
         small_terminal, larger_terminal, cleared_at_end, messages_kept]


def main():
    skip_unless_tmux()
    wanted = sys.argv[1:] or [c.__name__ for c in CASES]
    for case in CASES:
        if case.__name__ in wanted:
            case()
            print("ok:", case.__name__)


if __name__ == "__main__":
    main()
