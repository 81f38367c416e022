"""Every option that --help lists is documented in the manual page.

Usage: options_test.py PROGRAM MANPAGE
"""
import re
import subprocess
import sys


def main():
    program, page = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([program, "--help"], check=True, capture_output=True,
                               text=True).stdout
    manual = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", page], check=True,
                            capture_output=True, text=True).stdout
    listed = sorted(set(re.findall(r"--[a-z][a-z-]*", help_text)))
    missing = [option for option in listed
               if not re.search(r"^\s*" + re.escape(option) + r"\b", manual, re.M)]
    if not listed or missing:
        print("--help lists %s; the manual's OPTIONS lack %s" % (listed, missing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
