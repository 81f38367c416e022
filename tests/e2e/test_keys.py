"""Every key the programs test reaches keyecho with its PC code, in a tmux pane.

Usage: test_keys.py TERM [PANE_TERM]: TERM is the pane's TERM ("-" for tmux's
own, PANE_TERM, which defaults to tmux-256color).
"""

import sys

from tmux_harness import Pane, binary, check, skip_unless_tmux

# (tmux key name, or ("text", characters), PC code as "ascii,scan")
KEYS = [
    ("F1", "0,59"), ("F2", "0,60"), ("F10", "0,68"),
    ("Tab", "9,15"), ("BTab", "0,15"), ("Enter", "13,28"), ("Escape", "27,1"),
    ("Up", "0,72"), ("Down", "0,80"), ("Left", "0,75"), ("Right", "0,77"),
    ("PPage", "0,73"), ("NPage", "0,81"), ("C-PPage", "0,132"), ("C-NPage", "0,118"),
    ("Home", "0,71"), ("End", "0,79"), ("C-Home", "0,119"), ("C-End", "0,117"),
    # Alt with Home and End gives the ctrl codes, as on the Linux console.
    ("M-Home", "0,119"), ("M-End", "0,117"),
    ("M-u", "0,22"), ("M-a", "0,30"), ("IC", "0,82"), ("DC", "0,83"),
    ("BSpace", "8,14"), ("C-h", "8,14"),
    ("C-a", "1,30"), ("C-d", "4,32"), ("C-c", "3,46"), ("C-z", "26,44"),
    ("a", "97,0"), ("Z", "90,0"), ("Space", "32,0"),
    (("text", "\u00e9"), "130,0"),
    # No CP437 form: the euro sign is dropped, the x after it arrives.
    (("text", "\u20acx"), "120,0"),
]


def main():
    skip_unless_tmux()
    term = sys.argv[1] if len(sys.argv) > 1 else "xterm-256color"
    pane_term = sys.argv[2] if len(sys.argv) > 2 else "tmux-256color"
    with Pane([binary("keyecho")], term=None if term == "-" else term,
              pane_term=pane_term) as pane:
        pane.wait_for("KEYECHO ready")
        failures = []
        for number, (key, expected) in enumerate(KEYS, start=1):
            if isinstance(key, tuple):
                pane.send_text(key[1])
            else:
                pane.send(key)
            screen = pane.wait_for(r"#%d \d+,\d+" % number)
            got = [line.split(" ")[1] for line in screen.split("\n")
                   if line.startswith("#%d " % number)][0]
            if got != expected:
                failures.append("%s: got %s, want %s" % (key, got, expected))
        pane.send("F10")
        pane.send("F10")
        status = pane.wait_exit()
        if failures:
            raise AssertionError("under TERM %s:\n  %s" % (term, "\n  ".join(failures)))
        check(status == 0, "keyecho ended with status %d" % status)
        check(pane.display("#{alternate_on}") == "0", "the alternate screen is still on")
    print("ok: %d keys under TERM %s" % (len(KEYS), term))


if __name__ == "__main__":
    main()
