"""Every option that --help lists has its entry in the manual's OPTIONS
section and, apart from --help and --version, an example: a command line of
the manual that uses it.

Usage: options_test.py PROGRAM MANPAGE
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--[a-z][a-z-]*")


def rendered(page):
    return subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", page], check=True,
                          capture_output=True, text=True).stdout.splitlines()


def section(lines, title):
    inside, found = False, []
    for line in lines:
        if re.match(r"^[A-Z]", line):
            inside = line.strip() == title
            continue
        if inside:
            found.append(line)
    return found


def main():
    program, page = sys.argv[1], sys.argv[2]
    name = os.path.basename(program)
    usage = subprocess.run([program, "--help"], check=True, capture_output=True,
                           text=True).stdout
    options = sorted(set(OPTION.findall(usage)))
    lines = rendered(page)
    entries = {m.group(1) for line in section(lines, "OPTIONS")
               for m in [re.match(r"^\s{7}(--[a-z][a-z-]*)", line)] if m}
    examples = {option for line in lines if line.strip().startswith(name + " ")
                for option in OPTION.findall(line)}
    faults = ["%s has no entry under OPTIONS" % o for o in options if o not in entries]
    faults += ["%s has no example" % o for o in options
               if o not in examples and o not in ("--help", "--version")]
    for fault in faults:
        print("%s: %s" % (page, fault))
    if not options:
        print("--help lists no option")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
