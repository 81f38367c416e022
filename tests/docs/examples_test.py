"""Every command line of loadtab and dumptab that the README and the manual
pages show runs as shown and ends with status 0 (or, shown with what it
says, says that).

The README's commands run in order in one copy of examples/, as a reader
who follows it does; each manual example runs in a copy of its own. A file
a command reads that is not there yet is made first, shaped by the command's
options (its delimiter, decimal comma, date order, header line), so that the
example works on the file it speaks of. Commands without --batch run in a
tmux pane: the editor comes up (after the overwrite question, answered O)
and Esc ends it. After a README text block that begins with "$ command",
the lines below it are what the command says.

The README's own example is checked as well: its definition file is the
one in examples/, every value of its table reads back (GDAL) as the ASCII
file has it, and the exported line it shows is one DUMPTAB writes.

    examples_test.py BUILD_DIR SOURCE_DIR"""
import csv
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import tmux_harness  # noqa: E402

PROGRAMS = ("loadtab", "dumptab")
INSTRUCTIONS = "1\r\n2\r\n3\r\n4\r\n"
# The fields of a made definition file and of a made table.
FIELDS = "10,C,NAME\r\n8.2,N,AMOUNT\r\n8,D,SINCE\r\n1,L,OK\r\n"
HEADER = ["Name", "Amount", "Since", "Ok"]
ROWS = [["Chen, Li", "-12.50", "2024-01-31", "T"], ["Okafor", "3.25", "1999-12-13", "F"]]
# Files the README's examples speak of whose content matters: by a word of
# the command, the files that go with it.
NAMED = {
    "m.def": {"m.def": INSTRUCTIONS + "5,C,NAME\r\n10,M,NOTES\r\n"},
    "data.v2": {"data.dbt": "an old memo file"},
    "export.csv": {"export.csv": "Name;Amount;Since;Ok\r\n\"Chen; Li\";-12,50;31/01/2024;T\r\n"
                                 "Okafor;3,25;13/12/1999;F\r\n"},
}

failures = []


def fail(where, text):
    failures.append("%s: %s" % (where, text))


def readme_blocks():
    """The fenced blocks of the README: (language, lines)."""
    blocks, language, lines = [], None, []
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            fence = re.match(r"^```(\w*)", line)
            if fence and language is None:
                language, lines = fence.group(1), []
            elif fence:
                blocks.append((language, lines))
                language = None
            elif language is not None:
                lines.append(line)
    return blocks


def program_command(line):
    """The line as a command of ours, or None: a build path becomes the
    program's name, found on the search path."""
    line = re.sub(r"^\.\./build[\w-]*/", "", line.strip())
    return line if line.split(" ")[0] in PROGRAMS else None


def man_examples(page):
    """The example command lines of a manual page (.B lines in .RS blocks)."""
    commands = []
    inside = False
    with open(page, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith(".RS"):
                inside = True
            elif line.startswith(".RE"):
                inside = False
            elif inside and line.startswith(".B "):
                text = line[3:].replace("\\-", "-").replace("\\(dq", '"')
                if program_command(text):
                    commands.append(text)
    return commands


def words_of(command):
    """The words of the first program's command line, its options apart."""
    first = re.split(r"\s(?:\||&&|2>|>)\s?", command)[0]
    words = shlex.split(first, comments=True)
    program, options, names = words[0], {}, []
    takes_value = {"--delimiter", "--encoding", "--max-fields", "--date-order", "--columns",
                   "--output-dir", "--jobs", "--kind"}
    i = 1
    while i < len(words):
        word = words[i]
        if word in takes_value:
            options[word] = words[i + 1]
            i += 1
        elif word.startswith("--"):
            options[word] = True
        else:
            names.append(word)
        i += 1
    return program, options, names


def write_data(path, options):
    """An ASCII file of ROWS in the options' dialect."""
    delimiter = options.get("--delimiter", ",")
    delimiter = "\t" if delimiter == "tab" else delimiter
    order = options.get("--date-order")
    rows = []
    for name, amount, since, ok in ROWS:
        year, month, day = since.split("-")
        if order == "DMY":
            since = "%s/%s/%s" % (day, month, year)
        elif order == "MDY":
            since = "%s/%s/%s" % (month, day, year)
        elif "--typed" not in options:
            since = year + month + day
        if "--decimal-comma" in options:
            amount = amount.replace(".", ",")
        rows.append([name, amount, since, ok])
    with open(path, "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f, delimiter=delimiter, lineterminator="\r\n",
                            quoting=csv.QUOTE_MINIMAL)
        if "--header" in options or "--make-definition" in options:
            writer.writerow(HEADER)
        writer.writerows(rows)


def run(command, work):
    env = dict(os.environ, PATH=BUILD + os.pathsep + os.environ["PATH"])
    return subprocess.run(["sh", "-c", command], cwd=work, env=env, capture_output=True,
                          text=True, timeout=120)


def make_table(path):
    """A table of ROWS, built by LOADTAB in a directory of its own."""
    scratch = tempfile.mkdtemp(prefix="kvx-docs-table-")
    try:
        with open(os.path.join(scratch, "t.def"), "w", newline="") as f:
            f.write(INSTRUCTIONS + FIELDS)
        write_data(os.path.join(scratch, "t.csv"), {"--typed": True})
        result = run("loadtab --batch --typed t.def t.csv t.dbf", scratch)
        if result.returncode != 0:
            raise AssertionError(result.stderr)
        shutil.copy(os.path.join(scratch, "t.dbf"), path)
    finally:
        shutil.rmtree(scratch)


def expanded(name, work):
    """A name as the shell gives it: a pattern that matches no file yet
    stands for two files that it matches."""
    if "*" not in name:
        return [name]
    found = sorted(os.path.relpath(p, work) for p in glob.glob(os.path.join(work, name)))
    return found or [name.replace("*", part, 1) for part in ("jan", "feb")]


def inputs_of(program, options, names):
    """The files the command reads, each with its kind, in the order they
    are made."""
    if program == "loadtab" and "--make-definition" in options:
        return [(names[0], "data")] if names else []
    if program == "loadtab" and "--append" in options:
        # The table first: a missing ASCII file is made from it.
        kinds = ["definition", "data", "table"] if len(names) == 3 else ["data", "table"]
        inputs = list(zip(names, kinds))
        return inputs[-1:] + inputs[:-1]
    if program == "loadtab" and "--output-dir" in options:
        return [(names[0], "definition")] + [(name, "data") for name in names[1:]]
    if program == "loadtab":
        return list(zip(names[:2], ["definition", "data"]))
    if "--output-dir" in options:
        return [(name, "table") for name in names]
    return list(zip(names[:1], ["table"]))


def write_appended(path, table, definition, options, work):
    """An ASCII file to append to the table: its own records, exported, with
    an empty item where the definition skips a column (width -1)."""
    shown = [word for word in ("--typed", "--header") if word in options]
    result = run("dumptab --batch --overwrite %s %s exported.txt" % (" ".join(shown),
                                                                     shlex.quote(table)), work)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    exported = os.path.join(work, "exported.txt")
    with open(exported, newline="", encoding="latin-1") as f:
        rows = list(csv.reader(f))
    os.remove(exported)
    if definition is not None:
        with open(os.path.join(work, definition), newline="", encoding="latin-1") as f:
            widths = [line.split(",")[0].strip() for line in f.read().splitlines()[4:]]
        for column, width in enumerate(widths):
            if width.startswith("-"):
                for row in rows:
                    row.insert(column, "")
    with open(path, "w", newline="", encoding="latin-1") as f:
        csv.writer(f, lineterminator="\r\n").writerows(rows)


def prepare(command, work):
    """The files the command reads, made where they are missing."""
    program, options, names = words_of(command)
    names = [each for name in names for each in expanded(name, work)]
    if "--output-dir" in options:
        os.makedirs(os.path.join(work, options["--output-dir"]), exist_ok=True)
    table = None
    for name, kind in inputs_of(program, options, names):
        path = os.path.join(work, name)
        if kind == "table":
            table = name
        if name in NAMED or name == "-" or os.path.exists(path):
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if kind == "definition":
            with open(path, "w", newline="") as f:
                f.write(INSTRUCTIONS + FIELDS)
        elif kind == "data" and "--append" in options:
            write_appended(path, table, names[0] if len(names) == 3 else None, options, work)
        elif kind == "data":
            write_data(path, options)
        else:
            make_table(path)
    for word in names:
        for name, text in NAMED.get(word, {}).items():
            path = os.path.join(work, name)
            if not os.path.exists(path):
                with open(path, "w", newline="") as f:
                    f.write(text)
    return program, options


def run_on_screen(command, work, where):
    """A command without --batch: the editor comes up and Esc ends it."""
    line = "PATH=%s:$PATH %s" % (shlex.quote(BUILD), command)
    with tmux_harness.Pane(line, shell=True, cwd=work) as pane:
        screen = pane.wait_for(r"Esc = Cancel|\(O\)verwrite")
        if "(O)verwrite" in screen and "Esc = Cancel" not in screen:
            pane.send("o")
            pane.wait_for(r"Esc = Cancel")
        pane.send("Escape")
        status = pane.wait_exit()
        if status != 0:
            fail(where, "%s ended with %d:\n%s" % (command, status, pane.capture()))


def run_example(command, work, where, said=None):
    program, options = prepare(command, work)
    on_screen = not ({"--batch", "--make-definition", "--help", "-h", "--version"} & set(options))
    if on_screen:
        run_on_screen(command, work, where)
        return
    result = run(command, work)
    # A command shown with what it says may show a refusal: its words decide.
    if said is not None:
        if result.stderr.splitlines() != said:
            fail(where, "%s said %r, the README shows %r" % (command, result.stderr.splitlines(),
                                                           said))
    elif result.returncode != 0:
        fail(where, "%s ended with %d: %s" % (command, result.returncode, result.stderr))


def check_readme_example(work):
    """The README's customer example, as its walk-throughs leave it."""
    with open(os.path.join(SOURCE, "examples", "customer.def"), newline="") as f:
        definition = f.read().splitlines()
    shown = [block for language, block in readme_blocks()
             if block and block[0].startswith("Definition file for: CUSTOMER.TXT")]
    if not shown or [l.rstrip() for l in shown[0]] != [l.rstrip() for l in definition]:
        fail("README", "the definition file shown is not examples/customer.def")
    table = os.path.join(work, "customer.dbf")
    gdal = subprocess.run(["ogr2ogr", "-f", "CSV", "/vsistdout/", table], capture_output=True,
                          text=True).stdout
    with open(os.path.join(SOURCE, "examples", "customer.txt"), newline="") as f:
        rows = list(csv.reader(f))
    records = list(csv.DictReader(gdal.splitlines()))
    # The appends add the table's own records again, exported.
    if not records or len(records) % len(rows) != 0:
        fail("README", "customer.dbf holds %d records, not %d or a multiple" % (len(records),
                                                                              len(rows)))
    for row, record in zip(rows * (len(records) // len(rows)), records):
        if float(record["BALANCE"]) != float(row[4]) or record["CUSTNO"] != row[0]:
            fail("README", "record %s reads %r, the ASCII file has %r" % (row[0], record, row))
    exported = [line for language, block in readme_blocks() for line in block
                if line.startswith('"","C1003"')]
    with open(os.path.join(work, "out.txt"), newline="") as f:
        lines = f.read().splitlines()
    for line in exported:
        if line not in lines:
            fail("README", "DUMPTAB writes no line %s" % line)


def main():
    tmux_harness.skip_unless_tmux()
    # The README, in order, in one copy of examples/.
    readme = tempfile.mkdtemp(prefix="kvx-docs-readme-")
    work = os.path.join(readme, "examples")
    shutil.copytree(os.path.join(SOURCE, "examples"), work)
    count = 0
    for language, block in readme_blocks():
        commands = [(i, program_command(line[2:] if line.startswith("$ ") else line))
                    for i, line in enumerate(block)]
        for i, command in commands:
            if command is None:
                continue
            said = None
            if block[i].startswith("$ "):
                said = []
                for line in block[i + 1:]:
                    if line.startswith("$ "):
                        break
                    said.append(line)
            run_example(command, work, "README", said)
            count += 1
    check_readme_example(work)
    shutil.rmtree(readme)
    # Each example of the manuals in a copy of its own.
    for page in ("loadtab.1", "dumptab.1"):
        for command in man_examples(os.path.join(SOURCE, "docs", page)):
            scratch = tempfile.mkdtemp(prefix="kvx-docs-man-")
            work = os.path.join(scratch, "examples")
            shutil.copytree(os.path.join(SOURCE, "examples"), work)
            try:
                run_example(command, work, page)
            finally:
                shutil.rmtree(scratch)
            count += 1
    for failure in failures:
        print(failure)
    print("%d commands run, %d failed" % (count, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
