#!/usr/bin/env python3
"""Times `loadtab --batch` and `dumptab --batch` as whole processes against
the read-and-write limit (bench/limit/io_limit.cpp), the fastest peer and
`cp`, on 10,000 and 1,000,000 records, and prints one Markdown table of the
medians and ratios and one of the peak memory:

    bench/compare.py [--runs N] [--instructions] [--interactive] [--options] [--append]
                     [--before DIR] [BUILD_DIR]

BUILD_DIR (default build-bench, the bench preset: the programs with the
release flags, and the limit) holds loadtab, dumptab and bench/io_limit.
--before DIR times DIR's loadtab and dumptab (a build of the code before a
change) in the same rounds, as a row of its own above each program's.

Every program writes a new file: its output of the run before is removed
first, untimed. The commands of a program (four, five with --before) run in
turn, N rounds of them after one round of warm-up (the first command of each round moving on
by one), so that a load on the machine falls on all of them alike; the
figures are the medians. N is 5 for 1,000,000 records and 4 N for 10,000.

  LOADTAB  the limit reads the ASCII file and writes a file of the table's
           size; the peer is GDAL's ogr2ogr writing a DBF; cp copies the
           table LOADTAB wrote.
  DUMPTAB  the limit reads the table and writes a file of the size of the
           ASCII file DUMPTAB writes; the peer is pgdbf; cp copies the table.

--instructions adds each program's instruction count in user space at
1,000,000 records (perf stat, or callgrind where the machine has no
counters): a figure a loaded machine does not change. --interactive adds
an import and an export started with F2 under tmux (bench/loadtab/interactive.py,
bench/dumptab/interactive.py).
--options adds the import of 1,000,000 records with --typed, --encoding
cp1252, --encoding utf-8, --typed --encoding cp1252, --kind vfp and --kind
vfp --typed (a Visual FoxPro table of the same fields), and their export
with --typed, --encoding cp1252 and --typed --encoding cp1252 --header,
each in the same rounds as the plain run of its program and set against
it; with --instructions, each one's instruction count against the plain
run's as well; with --before, whether each one's output is byte for byte
that of the build before.
--append adds the append of the 1,000,000 records to a copy of the table of
1,000,000 (made afresh, untimed, before each run), in the same rounds as the
plain import and set against it; with --instructions, the instruction counts
of both."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)

COUNTS = (10000, 1000000)
SPAWN_OUTPUT = os.O_WRONLY | os.O_CREAT | os.O_TRUNC


class Command:
    """One program's run: its arguments, the files it writes (removed before
    each run) and where its standard output goes (else nowhere)."""

    def __init__(self, name, argv, outputs, stdout=None, starts_from=None):
        self.name, self.argv, self.outputs, self.stdout = name, argv, outputs, stdout
        # (file, output): the run changes a copy of file, made before it.
        self.starts_from = starts_from
        self.wall, self.user, self.system = [], [], []

    def clear(self):
        for path in self.outputs:
            if os.path.exists(path):
                os.remove(path)
        if self.starts_from:
            shutil.copyfile(*self.starts_from)

    def run(self, keep, wrapper=()):
        self.clear()
        argv = list(wrapper) + self.argv
        actions = [(os.POSIX_SPAWN_OPEN, 1, self.stdout or os.devnull, SPAWN_OUTPUT, 0o644),
                   (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("failed (%d): %s" % (os.waitstatus_to_exitcode(status), " ".join(argv)))
        if keep:
            self.wall.append(wall)
            self.user.append(usage.ru_utime)
            self.system.append(usage.ru_stime)

    def peak_kb(self, work):
        """GNU time's maximum resident set of one more run. (A child spawned
        from here starts its count at this interpreter's size.)"""
        report = os.path.join(work, "peak.txt")
        self.run(keep=False, wrapper=("time", "-f", "%M", "-o", report))
        with open(report) as f:
            return int(f.read().split()[-1])

    def median(self):
        return statistics.median(self.wall)


def run_rounds(commands, rounds):
    """One round of warm-up, then the rounds, each starting one command later."""
    for r in range(rounds + 1):
        for i in range(len(commands)):
            commands[(r + i) % len(commands)].run(keep=r > 0)


def prepare_data(build, work, count):
    """The generator's ASCII file and the table LOADTAB builds from it."""
    data = os.path.join(work, "data%d.csv" % count)
    table = os.path.join(work, "t%d.dbf" % count)
    if not os.path.exists(data):
        subprocess.run([os.path.join(root, "bench", "generator", "generate.sh"), str(count), data],
                       check=True)
    if not os.path.exists(table):
        subprocess.run([os.path.join(build, "loadtab"), "--batch", data[:-4] + ".def", data, table],
                       check=True, stderr=subprocess.DEVNULL)
    return data, table


def loadtab_run(build, work, count, data, tag="", options=()):
    table = os.path.join(work, "out%s%d.dbf" % (tag, count))
    name = " ".join(("loadtab",) + tuple(options))
    return Command(name, [os.path.join(build, "loadtab"), "--batch", *options,
                          data[:-4] + ".def", data, table],
                   [table, table[:-4] + ".cpg"])


# The options of files written elsewhere that cost time per value.
OPTION_RUNS = ((), ("--typed",), ("--encoding", "cp1252"), ("--encoding", "utf-8"),
               ("--typed", "--encoding", "cp1252"), ("--kind", "vfp"), ("--kind", "vfp", "--typed"))


# The export's options that cost time per value: the usual way to give a
# spreadsheet a shapefile's table among them.
DUMPTAB_OPTION_RUNS = ((), ("--typed",), ("--encoding", "cp1252"),
                       ("--typed", "--encoding", "cp1252", "--header"))


def dumptab_run(build, work, count, table, tag="", options=()):
    ascii_out = os.path.join(work, "out%s%d.txt" % (tag, count))
    name = " ".join(("dumptab",) + tuple(options))
    return Command(name, [os.path.join(build, "dumptab"), "--batch", *options, table, ascii_out],
                   [ascii_out])


def same_bytes(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        while True:
            left, right = x.read(1 << 20), y.read(1 << 20)
            if left != right:
                return False
            if not left:
                return True


def knows_options(build, program, options):
    """Whether build's program lists each of the options in its --help."""
    text = subprocess.run([os.path.join(build, program), "--help"], capture_output=True).stdout
    return all(option.encode() in text for option in options if option.startswith("--"))


def loadtab_commands(build, work, count, data, table, before):
    """The program, the limit, the peer, cp; then the program of before."""
    out = lambda name: os.path.join(work, name)  # noqa: E731
    ogr = out("ogr%d.dbf" % count)
    commands = [
        loadtab_run(build, work, count, data),
        Command("limit", [os.path.join(build, "bench", "io_limit"), data, out("limit%d.dbf" % count),
                          str(os.path.getsize(table))], [out("limit%d.dbf" % count)]),
        # HEADERS=NO: the file has no header line; the column types come
        # from data<count>.csvt beside it.
        Command("ogr2ogr", ["ogr2ogr", "-f", "ESRI Shapefile", "-oo", "HEADERS=NO", ogr, data],
                [ogr[:-4] + ext for ext in (".dbf", ".cpg", ".shp", ".shx", ".prj")]),
        Command("cp", ["cp", table, out("copy%d.dbf" % count)], [out("copy%d.dbf" % count)]),
    ]
    if before:
        commands.append(loadtab_run(before, work, count, data, "-before"))
    return commands


def dumptab_commands(build, work, count, table, before):
    out = lambda name: os.path.join(work, name)  # noqa: E731
    dumptab = dumptab_run(build, work, count, table)
    dumptab.run(keep=False)
    commands = [
        dumptab,
        Command("limit", [os.path.join(build, "bench", "io_limit"), table, out("limit%d.txt" % count),
                          str(os.path.getsize(dumptab.outputs[0]))], [out("limit%d.txt" % count)]),
        Command("pgdbf", ["pgdbf", table], [out("out%d.sql" % count)], stdout=out("out%d.sql" % count)),
        Command("cp", ["cp", table, out("copy%d.dbf" % count)], [out("copy%d.dbf" % count)]),
    ]
    if before:
        commands.append(dumptab_run(before, work, count, table, "-before"))
    return commands


def seconds(t):
    return "%.3f s" % t if t < 10 else "%.1f s" % t


def table_row(label, commands):
    ours, limit, peer, cp = commands
    return "| %s | %s (%s user, %s system) | %s | %s: %s | %s | %.2f | %.1f | %.2f |" % (
        label, seconds(ours.median()), seconds(statistics.median(ours.user)),
        seconds(statistics.median(ours.system)), seconds(limit.median()), peer.name,
        seconds(peer.median()), seconds(cp.median()), ours.median() / limit.median(),
        peer.median() / ours.median(), ours.median() / cp.median())


def perf_counts_instructions():
    if not shutil.which("perf"):
        return False
    probe = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u", "true"],
                           capture_output=True, text=True)
    return probe.returncode == 0 and any(line.split(",")[0].isdigit()
                                         for line in probe.stderr.splitlines())


def instructions(command, use_perf):
    """User-space instructions of one run, from perf stat or else callgrind."""
    command.clear()
    if use_perf:
        tool = ["perf", "stat", "-x", ",", "-e", "instructions:u", "--"]
        pattern = r"^(\d+),[^,]*,instructions"
    else:
        tool = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.devnull, "--"]
        pattern = r"Collected : (\d+)"
    result = subprocess.run(tool + command.argv, capture_output=True, text=True)
    found = re.search(pattern, result.stderr, re.MULTILINE)
    if result.returncode != 0 or not found:
        sys.exit("%s failed: %s" % (tool[0], result.stderr[-400:]))
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build-bench"))
    parser.add_argument("--runs", type=int, default=5, help="rounds at 1,000,000 records (default 5)")
    parser.add_argument("--instructions", action="store_true")
    parser.add_argument("--interactive", action="store_true")
    parser.add_argument("--options", action="store_true")
    parser.add_argument("--append", action="store_true")
    parser.add_argument("--before", metavar="BUILD_DIR",
                        help="a build of the code before a change, timed in the same rounds")
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs takes a number from 1")
    build = os.path.abspath(args.build)
    before = args.before and os.path.abspath(args.before)
    for directory, program in ((build, "loadtab"), (build, "dumptab"), (build, "bench/io_limit"),
                               (before, "loadtab"), (before, "dumptab")):
        if directory and not os.access(os.path.join(directory, program), os.X_OK):
            sys.exit("no %s/%s: cmake --preset bench && cmake --build --preset bench"
                     % (directory, program))
    for tool in ("ogr2ogr", "pgdbf", "cp", "time"):
        if not shutil.which(tool):
            sys.exit("missing %s (scripts/install-deps.sh)" % tool)
    work = os.path.join(build, "bench-compare")
    os.makedirs(work, exist_ok=True)

    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    load_before = os.getloadavg()[0]
    rows, memory, sizes = [], {}, []
    for count in COUNTS:
        data, table = prepare_data(build, work, count)
        rounds = args.runs if count >= 1000000 else 4 * args.runs
        load = loadtab_commands(build, work, count, data, table, before)
        dump = dumptab_commands(build, work, count, table, before)
        sizes.append("%s records: ASCII file %.1f MB, table %.1f MB" % (
            format(count, ","), os.path.getsize(data) / 1e6, os.path.getsize(table) / 1e6))
        print("timing %s records, %d rounds ..." % (format(count, ","), rounds), file=sys.stderr)
        run_rounds(load, rounds)
        run_rounds(dump, rounds)
        for program, commands in (("LOADTAB", load), ("DUMPTAB", dump)):
            label = "%s --batch, %s records" % (program, format(count, ","))
            if before:
                rows.append(table_row(label + ", before", commands[4:] + commands[1:4]))
            rows.append(table_row(label, commands[:4]))
        for c in (load[0], load[2], dump[0], dump[2]):
            memory.setdefault(c.name, []).append(c.peak_kb(work))

    print("%s, %d cores, load average %.1f at the start and %.1f at the end of the timing."
          % (started, os.cpu_count(), load_before, os.getloadavg()[0]))
    print("; ".join(sizes) + ". Medians of %d rounds (1,000,000) and %d (10,000)."
          % (args.runs, 4 * args.runs))
    print()
    print("| | program | limit | fastest peer | cp | program ÷ limit | peer ÷ program | program ÷ cp |")
    print("|---|---|---|---|---|---|---|---|")
    print("\n".join(rows))
    print()
    print("| peak memory (maximum resident set) | 10,000 records | 1,000,000 records |")
    print("|---|---|---|")
    for name, peaks in memory.items():
        print("| %s | %s | %s |" % (name, *("%s KB" % format(kb, ",") for kb in peaks)))

    if args.instructions:
        print()
        count = COUNTS[-1]
        data, table = prepare_data(build, work, count)
        use_perf = perf_counts_instructions()
        if not use_perf and not shutil.which("valgrind"):
            sys.exit("no instruction counters and no valgrind (scripts/install-deps.sh)")
        for directory, tag in ((before, ", before"), (build, "")):
            if not directory:
                continue
            for c in (loadtab_run(directory, work, count, data), dumptab_run(directory, work, count, table)):
                print("%s%s, %s records: %s instructions in user space (%s)" % (
                    c.name, tag, format(count, ","), format(instructions(c, use_perf), ","),
                    "perf stat" if use_perf else "callgrind"))

    if args.options:
        count = COUNTS[-1]
        data, table = prepare_data(build, work, count)
        programs = (
            ("LOADTAB", [loadtab_run(build, work, count, data, "-option%d" % i, options)
                         for i, options in enumerate(OPTION_RUNS)],
             lambda i, options: loadtab_run(before, work, count, data, "-before-option%d" % i,
                                            options)),
            ("DUMPTAB", [dumptab_run(build, work, count, table, "-option%d" % i, options)
                         for i, options in enumerate(DUMPTAB_OPTION_RUNS)],
             lambda i, options: dumptab_run(before, work, count, table, "-before-option%d" % i,
                                            options)))
        use_perf = perf_counts_instructions()
        for program, runs, before_run in programs:
            print("timing %s's options at %s records, %d rounds ..."
                  % (program, format(count, ","), args.runs), file=sys.stderr)
            run_rounds(runs, args.runs)
            counts = [instructions(c, use_perf) for c in runs] if args.instructions else None
            identical = None
            if before:
                identical = []
                for i, (c, options) in enumerate(zip(runs, OPTION_RUNS if program == "LOADTAB"
                                                     else DUMPTAB_OPTION_RUNS)):
                    # A build from before an option (--kind) has nothing to compare.
                    if not knows_options(before, program.lower(), options):
                        identical.append(None)
                        continue
                    c.run(keep=False)
                    old = before_run(i, options)
                    old.run(keep=False)
                    identical.append(same_bytes(c.outputs[0], old.outputs[0]))
            print()
            header = "| %s --batch, %s records | median | ÷ plain |" % (program, format(count, ","))
            rule = "|---|---|---|"
            if counts:
                header += " instructions (%s) | ÷ plain |" % ("perf stat" if use_perf else "callgrind")
                rule += "---|---|"
            if identical is not None:
                header += " output as before |"
                rule += "---|"
            print(header)
            print(rule)
            for i, c in enumerate(runs):
                row = "| %s | %s (%s user) | %.2f |" % (
                    c.name, seconds(c.median()), seconds(statistics.median(c.user)),
                    c.median() / runs[0].median())
                if counts:
                    row += " %s | %.2f |" % (format(counts[i], ","), counts[i] / counts[0])
                if identical is not None:
                    row += " %s |" % ("not in the build before" if identical[i] is None
                                      else "byte for byte" if identical[i] else "DIFFERS")
                print(row)

    if args.append:
        count = COUNTS[-1]
        data, table = prepare_data(build, work, count)
        target = os.path.join(work, "append%d.dbf" % count)
        runs = [loadtab_run(build, work, count, data),
                Command("loadtab --append", [os.path.join(build, "loadtab"), "--batch", "--append",
                                             data, target], [target], starts_from=(table, target))]
        print("timing the append at %s records, %d rounds ..." % (format(count, ","), args.runs),
              file=sys.stderr)
        run_rounds(runs, args.runs)
        print()
        print("| LOADTAB --batch, %s records | median | ÷ plain |" % format(count, ","))
        print("|---|---|---|")
        for c in runs:
            print("| %s | %s (%s user, %s system) | %.2f |" % (
                c.name, seconds(c.median()), seconds(statistics.median(c.user)),
                seconds(statistics.median(c.system)), c.median() / runs[0].median()))
        if args.instructions:
            use_perf = perf_counts_instructions()
            for c in runs:
                print("%s, %s records: %s instructions in user space" % (
                    c.name, format(count, ","), format(instructions(c, use_perf), ",")))

    if args.interactive:
        print()
        data, table = prepare_data(build, work, COUNTS[-1])
        sys.stdout.flush()
        subprocess.run([sys.executable, os.path.join(here, "loadtab", "interactive.py"),
                        os.path.join(build, "loadtab"), data[:-4] + ".def", data], check=True)
        subprocess.run([sys.executable, os.path.join(here, "dumptab", "interactive.py"),
                        os.path.join(build, "dumptab"), table], check=True)


if __name__ == "__main__":
    main()
