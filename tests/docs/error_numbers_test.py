"""Every error number the library gives a meaning in words
(platform/tablelib/errors.h, ErrorMeaning) has an entry in the DIAGNOSTICS
section of the manual page.

Usage: error_numbers_test.py ERRORS_H MANPAGE
"""
import re
import sys


def worded_numbers(source):
    text = open(source).read()
    numbers = {name: int(n) for name, n in re.findall(r"constexpr int (\w+) = (\d+);", text)}
    return sorted({numbers[name] for name in re.findall(r"case (\w+):\s+return", text)})


def listed_numbers(page):
    text = open(page).read()
    section = text.split(".SH DIAGNOSTICS", 1)[1].split(".SH ", 1)[0]
    numbers = set()
    for line in re.findall(r"^\.B ([\d, ]+)$", section, flags=re.M):
        numbers.update(int(n) for n in line.split(","))
    return numbers


def main():
    source, page = sys.argv[1], sys.argv[2]
    if not worded_numbers(source):
        print("no error numbers found in %s" % source)
        sys.exit(1)
    missing = [n for n in worded_numbers(source) if n not in listed_numbers(page)]
    if missing:
        print("%s lists no entry for error %s" % (page, ", ".join(map(str, missing))))
        sys.exit(1)


main()
