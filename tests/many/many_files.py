"""Both programs' batch runs of many files (--output-dir) as whole programs:
every file's outputs byte for byte those of its single run, each file's
status in the summary, the exit status 0 only when every file succeeded, the
checks of the outputs (an existing one, one written for two files, one that
is another file's input), and a stop by a signal that leaves every file not
finished as it was.

Usage: many_files.py loadtab|dumptab|errors|signal_group|signal_parent|ctrl_c"""

import glob
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from programs import SKIP, check, definition, program, write  # noqa: E402

GIVE_UP = 60


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=GIVE_UP)
    return done.returncode, done.stderr.decode("latin-1")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def ascii_file(records, seed):
    return b"".join(b'"K%05d","name %d, %d",%d\r\n' % (i, i, seed, i * seed % 1000)
                    for i in range(records))


DEFINITION = definition(b"6, C, KEY", b"20, C, NAME", b"4, N, QTY")


def make_inputs(work, names):
    write(os.path.join(work, "x.def"), DEFINITION)
    for seed, name in enumerate(names, 1):
        write(os.path.join(work, name), ascii_file(40 * seed, seed))


def loadtab(work):
    """Three ASCII files, one of them from another directory and with a dot
    in its name, and --jobs 2: each table is its single run's."""
    os.mkdir(os.path.join(work, "in"))
    names = ["a.txt", "B.CSV", "in/c.2024.txt"]
    make_inputs(work, names)
    os.mkdir(os.path.join(work, "out"))
    status, err = run([program("loadtab"), "--batch", "--jobs", "2", "--output-dir", "out",
                       "x.def"] + names, work)
    check(status == 0, "status %d: %s" % (status, err))
    tables = ["out/a.dbf", "out/B.DBF", "out/c.2024.dbf"]
    for name, table in zip(names, tables):
        single = os.path.join(work, "single.dbf")
        s, e = run([program("loadtab"), "--batch", "--overwrite", "x.def", name, single], work)
        check(s == 0, e)
        check(read(single) == read(os.path.join(work, table)), table + " is not the single run's")
    check("a.txt: converted.\n  40 records written to out/a.dbf.\n" in err, err)
    check("in/c.2024.txt: converted.\n  120 records written to out/c.2024.dbf.\n" in err, err)
    check(err.endswith("3 files: 3 converted.\n"), err)
    # --progress counts the files on any stderr, the runs of the files none.
    status, err = run([program("loadtab"), "--batch", "--overwrite", "--progress", "--output-dir",
                       "out", "x.def"] + names, work)
    check(status == 0 and err.startswith("\r0 of 3 files\r1 of 3 files") and
          "\r3 of 3 files\na.txt: converted.\n" in err and err.count("\r") == 4, repr(err))


def dumptab(work):
    """Two tables with --definition --typed: each ASCII and definition file
    is its single run's but for the name in the definition file's first line."""
    make_inputs(work, ["a.txt", "b.txt"])
    for name in ("a", "b"):
        s, e = run([program("loadtab"), "--batch", "x.def", name + ".txt", name + ".dbf"], work)
        check(s == 0, e)
    os.mkdir(os.path.join(work, "out"))
    options = ["--batch", "--definition", "--typed", "--header"]
    status, err = run([program("dumptab")] + options + ["--output-dir", "out", "a.dbf", "b.dbf"],
                      work)
    check(status == 0, "status %d: %s" % (status, err))
    for name in ("a", "b"):
        s, e = run([program("dumptab")] + options + ["--overwrite", name + ".dbf", "single.txt"],
                   work)
        check(s == 0, e)
        check(read(os.path.join(work, "single.txt")) ==
              read(os.path.join(work, "out", name + ".txt")), name + ": ASCII files differ")
        single, many = (read(os.path.join(work, p)).split(b"\r\n", 1)
                        for p in ("single.def", "out/%s.def" % name))
        check(single[1] == many[1], name + ": definition files differ")
    check("b.dbf: converted.\n  80 records of b.dbf written to out/b.txt" in err, err)
    check(err.endswith("2 files: 2 converted.\n"), err)


def errors(work):
    """Each file fails on its own, the others are converted, the status is 1."""
    make_inputs(work, ["ok.txt", "dup.txt", "dup.csv", "old.txt", "in.txt"])
    out = os.path.join(work, "out")
    os.mkdir(out)
    write(os.path.join(out, "old.dbf"), b"old table")
    # The table of in.txt is, through a link, the ASCII file of another file.
    write(os.path.join(out, "in.dbf"), b"1,2,3\r\n")
    os.symlink("out/in.dbf", os.path.join(work, "link.txt"))
    names = ["ok.txt", "missing.txt", "dup.txt", "dup.csv", "old.txt", "in.txt", "link.txt"]
    status, err = run([program("loadtab"), "--batch", "--output-dir", "out", "x.def"] + names,
                      work)
    check(status == 1, "status %d: %s" % (status, err))
    expected = [
        "ok.txt: converted.\n",
        "missing.txt: failed (exit status 1).\n",
        "dup.txt: not converted.\n  out/dup.dbf would also be written for dup.csv: rename one"
        " of the two or convert them in separate runs.\n",
        "dup.csv: not converted.\n  out/dup.dbf would also be written for dup.txt",
        "old.txt: failed (exit status 1).\n  out/old.dbf exists.  Use --overwrite to replace it.",
        "in.txt: not converted.\n  out/in.dbf is an input of link.txt: name another"
        " --output-dir.\n",
        "7 files: 2 converted, 2 failed, 3 not converted.\n",
    ]
    for text in expected:
        check(text in err, "%r not in: %s" % (text, err))
    check(read(os.path.join(out, "old.dbf")) == b"old table", "old.dbf was changed")
    check(read(os.path.join(out, "in.dbf")) == b"1,2,3\r\n", "the input in.dbf was changed")
    check(sorted(os.listdir(out)) == ["in.dbf", "link.dbf", "ok.dbf", "old.dbf"],
          str(os.listdir(out)))

    # The command line's own mistakes stop the run before any file.
    write(os.path.join(work, "plain"), b"")
    refused = [
        (["loadtab", "--output-dir", "out", "x.def", "ok.txt"], 2, "--output-dir needs --batch."),
        (["loadtab", "--batch", "--output-dir", "out", "x.def"], 2, "one or more ASCII files"),
        (["loadtab", "--batch", "--output-dir", "out", "x.def", "-"], 2, "- (standard input)"),
        (["loadtab", "--batch", "--jobs", "2", "x.def", "ok.txt", "t.dbf"], 2,
         "--jobs needs --output-dir."),
        (["loadtab", "--make-definition", "--output-dir", "out", "ok.txt", "n.def"], 2,
         "it takes no --output-dir"),
        (["dumptab", "--batch", "--output-dir", "nowhere", "t.dbf"], 1,
         "--output-dir nowhere does not exist"),
        (["dumptab", "--batch", "--output-dir", "plain", "t.dbf"], 1, "plain is not a directory"),
        (["dumptab", "--batch", "--output-dir", "out", "--jobs", "0", "t.dbf"], 2,
         "--jobs needs a whole number from 1 to 256"),
    ]
    for args, want_status, text in refused:
        s, e = run([program(args[0])] + args[1:], work)
        check(s == want_status and text in e, "%s: %d %s" % (args, s, e))


def stopped(work, how):
    """Two imports that stall on their pipes, two files behind them that wait
    for a worker (--jobs 2), every table there before: a signal leaves every
    table as it was and no temporary, and the run ends by the signal. how:
    "group" (SIGINT to every process, as from a terminal), "parent" (SIGTERM
    to the run alone), "terminal" (Ctrl-C typed in tmux, the run a job of a
    shell with job control)."""
    make_inputs(work, ["c.txt", "d.txt"])
    for name in ("a.txt", "b.txt"):
        os.mkfifo(os.path.join(work, name))
    out = os.path.join(work, "out")
    os.mkdir(out)
    names = ["a.txt", "b.txt", "c.txt", "d.txt"]
    for name in names:
        write(os.path.join(out, name[0] + ".dbf"), b"old " + name.encode())
    # Held open for reading and writing, a pipe never blocks its opener and
    # never ends.
    pipes = [os.open(os.path.join(work, name), os.O_RDWR) for name in ("a.txt", "b.txt")]
    for pipe in pipes:
        os.write(pipe, ascii_file(100, 1))
    argv = [program("loadtab"), "--batch", "--overwrite", "--jobs", "2", "--output-dir", "out",
            "x.def"] + names

    def started():
        deadline = time.monotonic() + GIVE_UP
        while len(glob.glob(os.path.join(out, ".*.loadtab-*"))) < 2:
            check(time.monotonic() < deadline, "the two imports did not start")
            time.sleep(0.02)

    sig = signal.SIGTERM if how == "parent" else signal.SIGINT
    if how == "terminal":
        from tmux_harness import Pane
        # As from an interactive shell: the run in a process group of its own
        # in the terminal's foreground, the shell apart from it, so that the
        # shell lives on to give the run's status.
        line = "set -m; %s" % shlex.join(argv)
        with Pane(line, cwd=work, shell=True) as pane:
            started()
            pane.send("C-c")
            status = pane.wait_exit(GIVE_UP)
            err = "\n".join(row.rstrip() for row in pane.rows()) + "\n"
        check(status == 128 + sig, "status %d: %s" % (status, err))
    else:
        child = subprocess.Popen(argv, cwd=work, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 start_new_session=True)
        started()
        if how == "group":
            os.killpg(child.pid, sig)
        else:
            child.send_signal(sig)
        try:
            err = child.communicate(timeout=GIVE_UP)[1].decode("latin-1")
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            check(False, "the run went on after the signal")
        check(child.returncode == -sig, "status %d: %s" % (child.returncode, err))
    for pipe in pipes:
        os.close(pipe)
    name = signal.Signals(sig).name
    for text in ["a.txt: stopped by %s.\n  Interrupted: out/a.dbf was left as it was.\n" % name,
                 "b.txt: stopped by %s.\n" % name,
                 "c.txt: not started.\n", "4 files: 0 converted, 2 stopped, 2 not started.\n"]:
        check(text in err, "%r not in: %s" % (text, err))
    for n in names:
        check(read(os.path.join(out, n[0] + ".dbf")) == b"old " + n.encode(), n + " was changed")
    check(sorted(os.listdir(out)) == ["a.dbf", "b.dbf", "c.dbf", "d.dbf"], str(os.listdir(out)))


def ctrl_c(work):
    if not shutil.which("tmux"):
        print("tmux is not installed: run scripts/install-deps.sh")
        sys.exit(SKIP)
    stopped(work, "terminal")


CASES = {
    "loadtab": loadtab,
    "dumptab": dumptab,
    "errors": errors,
    "signal_group": lambda work: stopped(work, "group"),
    "signal_parent": lambda work: stopped(work, "parent"),
    "ctrl_c": ctrl_c,
}


def main():
    with tempfile.TemporaryDirectory() as work:
        CASES[sys.argv[1]](work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
