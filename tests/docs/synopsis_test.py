"""The usage lines of --help are the SYNOPSIS of the manual page.

Usage: synopsis_test.py PROGRAM MANPAGE
"""
import re
import subprocess
import sys


def normal(line):
    return re.sub(r"\s+", " ", line).strip().lower()


def synopsis(page):
    text = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", page],
                          check=True, capture_output=True, text=True).stdout
    lines, inside = [], False
    for line in text.splitlines():
        if re.match(r"^[A-Z]", line):
            inside = line.strip() == "SYNOPSIS"
            continue
        if inside and line.strip():
            lines.append(line)
    return join_wrapped(lines)


def usage(program):
    text = subprocess.run([program, "--help"], check=True, capture_output=True,
                          text=True).stdout
    lines = []
    for line in text.splitlines():
        if not line.strip():
            break
        lines.append(line.replace("Usage:", "", 1))
    return join_wrapped(lines)


def join_wrapped(lines):
    """Each synopsis form starts with the program's name; other lines continue it."""
    forms = []
    for line in lines:
        words = normal(line)
        if forms and not re.match(r"^(loadtab|dumptab)\b", words):
            forms[-1] += " " + words
        else:
            forms.append(words)
    return forms


def main():
    program, page = sys.argv[1], sys.argv[2]
    want, got = synopsis(page), usage(program)
    if not want or not got:
        print("a synopsis is empty: manual %r, --help %r" % (want, got))
        return 1
    if want != got:
        print("manual:", *want, sep="\n  ")
        print("--help:", *got, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
