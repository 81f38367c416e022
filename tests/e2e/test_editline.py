"""EditLine on the real terminal: editline_demo's field, edited key by key.

Usage: test_editline.py [TERM]: the pane's TERM ("-" for tmux's own).
"""

import sys

from tmux_harness import Pane, binary, check, skip_unless_tmux

ROW, FIRST, WIDTH = 5, 10, 10

# (keys to send, the field's text afterwards, cursor offset in the field)
STEPS = [
    ([], "abc", 0),
    (["End"], "abc", 3),
    (["d"], "abcd", 4),
    (["Home"], "abcd", 0),
    (["DC"], "bcd", 0),
    (["IC", "X"], "Xbcd", 1),           # insert mode
    (["C-End"], "X", 1),
    (["M-u"], "abc", 1),                 # the text as passed in
    ([("text", "\u00e9")], "a\u00e9bc", 2),
    (["BSpace"], "abc", 1),
    (["IC", "End", "!"], "abc!", 4),     # overwrite again
    (["Right", "Right", "Left"], "abc!", 5),
    (["C-Home"], "", 0),
    (["Z", ("text", "\u00e9"), "F3"], "Z\u00e9", 2),  # F3 is no exit key
]


def field(pane):
    row = pane.rows()[ROW - 1].ljust(FIRST - 1 + WIDTH)
    return row[FIRST - 1:FIRST - 1 + WIDTH].rstrip()


def cursor(pane):
    x, y = pane.display("#{cursor_x},#{cursor_y}").split(",")
    return int(x) - (FIRST - 1), int(y) + 1


def main():
    skip_unless_tmux()
    term = sys.argv[1] if len(sys.argv) > 1 else "xterm-256color"
    with Pane("%s; echo STATUS=$?; sleep 60" % binary("editline_demo"), shell=True,
              term=None if term == "-" else term) as pane:
        pane.wait_for("EDITLINE demo")
        for keys, text, offset in STEPS:
            for key in keys:
                if isinstance(key, tuple):
                    pane.send_text(key[1])
                else:
                    pane.send(key)
            pane.wait_until(lambda: field(pane) == text and cursor(pane) == (offset, ROW),
                            "%s to give %r with the cursor at offset %d" % (keys, text, offset))
        pane.send("F2")
        screen = pane.wait_for("STATUS=0")
        check("exit=-60 length=2 cursor=12" in screen, screen)
        check("text=[Z\u00e9        ]" in screen, screen)
    print("ok: EditLine under TERM", term)


if __name__ == "__main__":
    main()
