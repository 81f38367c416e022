#!/usr/bin/env python3
"""Reads one ctest run of scripts/test.sh: its console output and the build
tree's Testing/Temporary/LastTest.log. Prints the tests that did not pass
with their reasons and the cases that ran as an unprivileged user, then one
line "PASSED FAILED SKIPPED" for the caller. A skipped test is not a pass.

    ctest_report.py BUILD_NAME CTEST_OUTPUT LAST_TEST_LOG"""

import re
import sys

RESULT = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(\*\*\*)?(\w[\w ]*?)\s+[\d.]+ sec")
NOT_RUN = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*\*\*\*Not Run")
BLOCK = re.compile(r"^\d+/\d+ Testing: (\S+)\n.*?^Output:\n-+\n(.*?)^<end of output>",
                   re.M | re.S)


def main():
    build, console_path, log_path = sys.argv[1:4]
    with open(console_path, errors="replace") as f:
        console = f.read()
    try:
        with open(log_path, errors="replace") as f:
            outputs = {m.group(1): m.group(2) for m in BLOCK.finditer(f.read())}
    except OSError:
        outputs = {}
    results = {}
    for line in console.splitlines():
        if m := NOT_RUN.match(line):
            results[m.group(1)] = "Not Run"
        elif m := RESULT.match(line):
            results[m.group(1)] = m.group(3)
    # Every test ctest counted must have been read, or a result went unseen.
    counted = re.findall(r"tests failed out of (\d+)", console)
    if counted and int(counted[-1]) != len(results):
        print("%s: read %d test results where ctest counted %s" % (build, len(results), counted[-1]))
        results["(results not read)"] = "unread"
    passed = sorted(n for n, r in results.items() if r == "Passed")
    skipped = sorted(n for n, r in results.items() if r == "Skipped")
    failed = sorted(n for n, r in results.items() if r not in ("Passed", "Skipped"))

    def reason(name):
        lines = [l.strip() for l in outputs.get(name, "").splitlines() if l.strip()]
        said = [l for l in lines if "SKIPPED" in l or "skipped" in l or "not installed" in l]
        return (said or lines or ["(no output)"])[-1]

    for name in skipped:
        print("%s: SKIPPED %s: %s" % (build, name, reason(name)))
    unprivileged = sorted(n for n in passed + failed if "[ UNPRIVILEGED ]" in outputs.get(n, ""))
    for name in unprivileged:
        said = re.search(r"\[ UNPRIVILEGED \] (.*)", outputs[name]).group(1)
        print("%s: permission test %s %s: %s" % (build, name, said, results[name].lower()))
    print("%d %d %d" % (len(passed), len(failed), len(skipped)))


if __name__ == "__main__":
    main()
