#!/usr/bin/env python3
"""Times a batch run of many files (--output-dir) against a shell loop over
single runs and against ogr2ogr in the same loop, for both programs, and
measures what each file costs beyond its conversion:

    bench/many/many_files.py [--files N] [--records N] [--runs N] [--jobs N]
                             [--scratch DIR] [BUILD_DIR]

BUILD_DIR (default build-bench) holds loadtab and dumptab. The data is the
generator's file of RECORDS records (1,000), copied FILES times (1,000) as
ASCII files and as the table LOADTAB builds from it, in a folder made under
DIR (default: the system's temporary folder) and removed at the end.

  LOADTAB  loadtab --batch --output-dir OUT DEF in/*.csv; the loop runs
           loadtab --batch DEF in/f.csv OUT/f.dbf for each file; ogr2ogr
           writes each as a DBF in the same loop.
  DUMPTAB  dumptab --batch --output-dir OUT tables/*.dbf; the loop runs
           dumptab --batch tables/f.dbf OUT/f.txt; ogr2ogr writes CSV.

The commands run in turn, RUNS rounds (3) after a round of warm-up, into an
emptied folder each time; the figures are the medians of wall time and of
the cores used ((user + system) / wall, of the whole process tree). The
outputs of the batch run and of the loop are compared byte for byte.

The start-up cost per file is timed on files of one record: the batch run
with --jobs 1 and the loop, each divided by FILES; callgrind counts the
instructions of one single run of such a file and, per file, of a batch run
of 20 of them (--jobs 1, every process of it counted)."""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
GENERATE = os.path.join(root, "bench", "generator", "generate.sh")


class Command:
    def __init__(self, name, argv, out):
        self.name, self.argv, self.out = name, argv, out
        self.wall, self.cores = [], []

    def run(self, keep, cwd):
        shutil.rmtree(self.out, ignore_errors=True)
        os.mkdir(self.out)
        start = time.perf_counter()
        with open(os.devnull, "wb") as null:
            child = subprocess.Popen(self.argv, cwd=cwd, stdout=null, stderr=null)
            _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("failed (%d): %s" % (os.waitstatus_to_exitcode(status), self.name))
        if keep:
            self.wall.append(wall)
            self.cores.append((usage.ru_utime + usage.ru_stime) / wall)


def loop(body):
    """A shell loop over the files of in/ (ASCII) or tables/ (tables)."""
    return ["sh", "-c", body]


def rounds(commands, count, cwd):
    for r in range(count + 1):
        for i in range(len(commands)):
            commands[(r + i) % len(commands)].run(r > 0, cwd)


def same_outputs(a, b, pattern):
    names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(a, pattern)))
    if not names or names != sorted(os.path.basename(p) for p in glob.glob(os.path.join(b, pattern))):
        sys.exit("the outputs of %s and %s are not the same files" % (a, b))
    for name in names:
        if subprocess.run(["cmp", "-s", os.path.join(a, name), os.path.join(b, name)]).returncode:
            sys.exit("%s differs between %s and %s" % (name, a, b))


def make_data(build, work, files, records, sub):
    """FILES copies of the generator's data: in/fNNNN.csv (with .csvt) and
    tables/fNNNN.dbf."""
    base = os.path.join(work, "data%d" % records)
    subprocess.run([GENERATE, str(records), base + ".csv"], check=True)
    subprocess.run([os.path.join(build, "loadtab"), "--batch", base + ".def", base + ".csv",
                    base + ".dbf"], check=True, stderr=subprocess.DEVNULL)
    for folder in ("in" + sub, "tables" + sub):
        os.mkdir(os.path.join(work, folder))
    for i in range(files):
        name = "f%04d" % i
        for ext in (".csv", ".csvt"):
            shutil.copyfile(base + ext, os.path.join(work, "in" + sub, name + ext))
        shutil.copyfile(base + ".dbf", os.path.join(work, "tables" + sub, name + ".dbf"))
    return base + ".def"


def callgrind_instructions(argv, cwd):
    """The instructions of argv's run per process started: callgrind follows
    the forks, and a child's count begins with its parent's count at the
    fork, which is taken off (to within the parent's few instructions a file
    after the fork)."""
    out = tempfile.mkdtemp(dir=cwd)
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(["valgrind", "--tool=callgrind",
                                  "--callgrind-out-file=%s/cg.%%p" % out, "--"] + argv,
                                 cwd=cwd, stdout=null, stderr=null)
        if child.wait() != 0:
            sys.exit("failed under callgrind: " + " ".join(argv))
    counts = {}
    for path in glob.glob(os.path.join(out, "cg.*")):
        with open(path) as f:
            for line in f:
                if line.startswith("summary:") or line.startswith("totals:"):
                    counts[int(path.rsplit(".", 1)[1])] = int(line.split()[1])
                    break
    shutil.rmtree(out)
    parent = counts.pop(child.pid)
    return (parent + sum(c - parent for c in counts.values())) // max(1, len(counts))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--records", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=0)
    parser.add_argument("--scratch", default=None)
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build-bench"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    loadtab, dumptab = os.path.join(build, "loadtab"), os.path.join(build, "dumptab")
    jobs = ["--jobs", str(args.jobs)] if args.jobs else []
    work = tempfile.mkdtemp(prefix="many-bench-", dir=args.scratch)
    try:
        definition = make_data(build, work, args.files, args.records, "")
        one = make_data(build, work, args.files, 1, "1")
        csvs = sorted(glob.glob(os.path.join(work, "in", "*.csv")))
        tables = sorted(glob.glob(os.path.join(work, "tables", "*.dbf")))
        each = 'for f in %s/*.%s; do b=${f##*/}; b=${b%%.*}; %s || exit 1; done'
        imports = [
            Command("loadtab --output-dir", [loadtab, "--batch", *jobs, "--output-dir", "many",
                                             definition] + csvs, os.path.join(work, "many")),
            Command("loop of loadtab", loop(each % ("in", "csv", '"%s" --batch "%s" "$f" '
                                                    'loop/$b.dbf' % (loadtab, definition))),
                    os.path.join(work, "loop")),
            Command("loop of ogr2ogr", loop(each % ("in", "csv", 'ogr2ogr -f "ESRI Shapefile" '
                                                    '-oo HEADERS=NO ogr/$b.dbf "$f"')),
                    os.path.join(work, "ogr")),
        ]
        exports = [
            Command("dumptab --output-dir", [dumptab, "--batch", *jobs, "--output-dir", "many"]
                    + tables, os.path.join(work, "many")),
            Command("loop of dumptab", loop(each % ("tables", "dbf", '"%s" --batch "$f" '
                                                    'loop/$b.txt' % dumptab)),
                    os.path.join(work, "loop")),
            Command("loop of ogr2ogr", loop(each % ("tables", "dbf", 'ogr2ogr -f CSV ogr/$b.csv '
                                                    '"$f"')), os.path.join(work, "ogr")),
        ]
        print("| %d files of %d records | wall | cores used | per file |" % (args.files,
                                                                             args.records))
        print("|---|---|---|---|")
        for commands, pattern in ((imports, "*.dbf"), (exports, "*.txt")):
            rounds(commands, args.runs, work)
            same_outputs(commands[0].out, commands[1].out, pattern)
            for c in commands:
                wall = statistics.median(c.wall)
                print("| %s | %.3f s | %.1f | %.2f ms |" % (c.name, wall,
                                                            statistics.median(c.cores),
                                                            wall * 1000 / args.files))

        csvs1 = sorted(glob.glob(os.path.join(work, "in1", "*.csv")))
        tables1 = sorted(glob.glob(os.path.join(work, "tables1", "*.dbf")))
        startup = [
            Command("loadtab --output-dir --jobs 1", [loadtab, "--batch", "--jobs", "1",
                                                      "--output-dir", "many", one] + csvs1,
                    os.path.join(work, "many")),
            Command("loop of loadtab", loop(each % ("in1", "csv", '"%s" --batch "%s" "$f" '
                                                    'loop/$b.dbf' % (loadtab, one))),
                    os.path.join(work, "loop")),
            Command("dumptab --output-dir --jobs 1", [dumptab, "--batch", "--jobs", "1",
                                                      "--output-dir", "many"] + tables1,
                    os.path.join(work, "many")),
            Command("loop of dumptab", loop(each % ("tables1", "dbf", '"%s" --batch "$f" '
                                                    'loop/$b.txt' % dumptab)),
                    os.path.join(work, "loop")),
        ]
        rounds(startup, args.runs, work)
        print()
        print("| %d files of 1 record, one at a time | wall | per file |" % args.files)
        print("|---|---|---|")
        for c in startup:
            wall = statistics.median(c.wall)
            print("| %s | %.3f s | %.3f ms |" % (c.name, wall, wall * 1000 / args.files))

        if shutil.which("valgrind"):
            few = min(20, len(csvs1) - 1)
            out = os.path.join(work, "cg")
            os.mkdir(out)
            print()
            print("| callgrind, files of 1 record | instructions per file |")
            print("|---|---|")
            single = callgrind_instructions([loadtab, "--batch", one, csvs1[0], "cg/single.dbf"],
                                            work)
            batch = callgrind_instructions([loadtab, "--batch", "--jobs", "1", "--output-dir",
                                            "cg", one] + csvs1[1:few + 1], work)
            print("| loadtab, single run | {:,} |".format(single))
            print("| loadtab --output-dir, %d files | {:,} |".format(batch) % few)
            single = callgrind_instructions([dumptab, "--batch", tables1[0], "cg/single.txt"], work)
            batch = callgrind_instructions([dumptab, "--batch", "--jobs", "1", "--output-dir", "cg"]
                                           + tables1[1:few + 1], work)
            print("| dumptab, single run | {:,} |".format(single))
            print("| dumptab --output-dir, %d files | {:,} |".format(batch) % few)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
