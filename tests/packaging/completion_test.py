"""The bash completion of both programs, called as bash calls it: the script
sourced, COMP_WORDS and COMP_CWORD set, the function run, COMPREPLY read.
Options come from each program's --help; file names by the kind of the place
they fill (definition file, ASCII file, table) after the options and values
before them.

Usage: completion_test.py SCRIPT LOADTAB DUMPTAB
"""
import os
import re
import subprocess
import sys
import tempfile

FILES = ["cust.def", "OLD.DEF", "cust.txt", "sales.csv", "cust.dbf", "SALES.DBF", "cust.dbt",
         "cust.cpg"]
DIRECTORY = "sub"

DEF = {"cust.def", "OLD.DEF", DIRECTORY}
ASCII = {"cust.txt", "sales.csv", DIRECTORY}
DBF = {"cust.dbf", "SALES.DBF", DIRECTORY}

# (the words before the one completed, the word completed, the candidates)
CASES = [
    (["loadtab"], "--en", {"--encoding"}),
    (["loadtab"], "", DEF),
    (["loadtab"], "cu", {"cust.def"}),
    (["loadtab", "cust.def"], "", ASCII),
    (["loadtab", "cust.def", "cust.txt"], "", DBF),
    (["loadtab", "cust.def", "cust.txt", "cust.dbf"], "", set()),
    (["loadtab", "--batch", "--max-fields", "30", "--delimiter=;"], "", DEF),
    (["loadtab", "--max-fields", "=", "30", "cust.def"], "", ASCII),
    (["loadtab", "--make-definition"], "", ASCII),
    (["loadtab", "--make-definition", "cust.txt"], "", DEF),
    (["loadtab", "--", "x.def"], "--", set()),
    (["loadtab", "--encoding"], "cp125", {"cp1250", "cp1251", "cp1252"}),
    (["loadtab", "--encoding", "="], "utf", {"utf-8"}),
    (["loadtab", "--max-fields"], "", set()),
    (["dumptab"], "", DBF),
    (["dumptab"], "--del", {"--deleted-flag", "--delimiter"}),
    (["dumptab", "cust.dbf"], "", ASCII),
    (["dumptab", "cust.dbf", "out.txt"], "", DEF),
    (["dumptab", "--encoding"], "a", {"auto"}),
    (["loadtab", "--batch", "--output-dir"], "", {DIRECTORY}),
    (["loadtab", "--output-dir", "sub", "--jobs", "4"], "", DEF),
    (["loadtab", "--output-dir", "=", "sub", "cust.def", "cust.txt", "sales.csv"], "", ASCII),
    (["dumptab", "--output-dir", "sub", "cust.dbf", "SALES.DBF"], "", DBF),
    (["dumptab", "--jobs"], "", set()),
]

HELP_OPTION = re.compile(r"^\s+(--[a-z][a-z-]*)", re.MULTILINE)


def complete(script, directory, words, word):
    """The candidates the completion gives for word after words."""
    line = words + [word]
    shell = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
             "_kvxtab_complete %s; printf '%%s\\n' \"${COMPREPLY[@]}\"" % words[0])
    out = subprocess.run(["bash", "--norc", "--noprofile", "-c", shell, "bash", script] + line,
                         cwd=directory, check=True, capture_output=True, text=True).stdout
    return {candidate for candidate in out.split("\n") if candidate}


def main():
    script, loadtab, dumptab = (os.path.abspath(a) for a in sys.argv[1:4])
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        for name in FILES:
            open(os.path.join(directory, name), "w").close()
        os.mkdir(os.path.join(directory, DIRECTORY))
        for words, word, expected in CASES:
            got = complete(script, directory, words, word)
            if got != expected:
                failures.append("%s [%s]: %s, not %s" % (" ".join(words), word, sorted(got),
                                                         sorted(expected)))
        # Every option --help lists, and no other.
        for program in (loadtab, dumptab):
            usage = subprocess.run([program, "--help"], check=True, capture_output=True,
                                   text=True).stdout
            listed = set(HELP_OPTION.findall(usage))
            got = complete(script, directory, [os.path.basename(program)], "--")
            if got != listed:
                failures.append("%s --: %s more, %s missing than --help" % (
                    os.path.basename(program), sorted(got - listed), sorted(listed - got)))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
