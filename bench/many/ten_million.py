#!/usr/bin/env python3
"""Times both programs' batch runs on 10,000,000 records against ten times
their 1,000,000-record runs, and sets their peak memory against the
10,000-record runs:

    bench/many/ten_million.py [--runs N] [--scratch DIR] [BUILD_DIR]

BUILD_DIR (default build-bench) holds loadtab and dumptab. The generator's
files of 10,000, 1,000,000 and 10,000,000 records (1.3 GB of ASCII, a
table of 1.8 GB) are made in a folder under DIR (default: the system's
temporary folder) and removed at the end; DIR needs about 6 GB.
The runs of each size alternate, RUNS rounds (3) after a round of
warm-up, each writing a new file; the figures are the medians of wall,
user and system time, and the maximum resident set of one more run (GNU
time's: a child of this interpreter would start its count at the
interpreter's size). The inputs' sizes are printed too: the generator's
lines grow with their numbers, so that 10,000,000 records are more than ten
times the bytes of 1,000,000."""
import argparse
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
COUNTS = (10_000, 1_000_000, 10_000_000)


class Run:
    def __init__(self, argv, output):
        self.argv, self.output = argv, output
        self.wall, self.user, self.system, self.peak_kb = [], [], [], 0

    def peak(self, work):
        report = os.path.join(work, "peak.txt")
        os.remove(self.output)
        subprocess.run(["time", "-f", "%M", "-o", report] + self.argv, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report) as f:
            self.peak_kb = int(f.read().split()[-1])

    def run(self, keep):
        if os.path.exists(self.output):
            os.remove(self.output)
        start = time.perf_counter()
        with open(os.devnull, "wb") as null:
            child = subprocess.Popen(self.argv, stdout=null, stderr=null)
            _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("failed: " + " ".join(self.argv))
        if keep:
            self.wall.append(wall)
            self.user.append(usage.ru_utime)
            self.system.append(usage.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scratch", default=None)
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build-bench"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="ten-million-", dir=args.scratch)
    try:
        for program in ("loadtab", "dumptab"):
            runs = {}
            for count in COUNTS:
                data = os.path.join(work, "data%d.csv" % count)
                table = os.path.join(work, "t%d.dbf" % count)
                if not os.path.exists(data):
                    subprocess.run([GENERATE, str(count), data], check=True)
                    subprocess.run([os.path.join(build, "loadtab"), "--batch", data[:-4] + ".def",
                                    data, table], check=True, stderr=subprocess.DEVNULL)
                if program == "loadtab":
                    out = os.path.join(work, "out%d.dbf" % count)
                    argv = [os.path.join(build, "loadtab"), "--batch", data[:-4] + ".def", data, out]
                else:
                    out = os.path.join(work, "out%d.txt" % count)
                    argv = [os.path.join(build, "dumptab"), "--batch", table, out]
                runs[count] = Run(argv, out)
                runs[count].input_bytes = os.path.getsize(data if program == "loadtab" else table)
            for r in range(args.runs + 1):
                for count in COUNTS:
                    runs[count].run(r > 0)
            for run in runs.values():
                run.peak(work)
                os.remove(run.output)
            print("| %s --batch | input | wall | user | system | peak memory |" % program)
            print("|---|---|---|---|---|---|")
            for count, run in runs.items():
                print("| {:,} records | {:.1f} MB | {:.3f} s | {:.3f} s | {:.3f} s | {:,} KB |".format(
                    count, run.input_bytes / 1e6, statistics.median(run.wall),
                    statistics.median(run.user), statistics.median(run.system), run.peak_kb))
            ten = statistics.median(runs[10_000_000].wall)
            one = statistics.median(runs[1_000_000].wall)
            big, small = runs[10_000_000].input_bytes, runs[1_000_000].input_bytes
            print("\n10,000,000 records ÷ (10 × 1,000,000): %.3f (by the bytes of the inputs: %.3f);"
                  " peak memory %d KB against %d KB at 10,000 and %d KB at 1,000,000 records\n" % (
                      ten / (10 * one), (ten / big) / (one / small), runs[10_000_000].peak_kb,
                      runs[10_000].peak_kb, runs[1_000_000].peak_kb))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
