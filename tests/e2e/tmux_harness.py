"""Drives programs in real terminals: detached tmux panes on private servers.

Each Pane runs one command in its own tmux server (a private socket in a
temporary directory), so tests may run in parallel. The pane has exactly the
size asked for (no status line), keeps its content after the command ends
(remain-on-exit) and runs the command with the TERM given.

    from tmux_harness import Pane, binary, skip_unless_tmux

    skip_unless_tmux()                      # exit status 77 (CTest: skipped)
    with Pane([binary("keyecho")], term="xterm-256color") as pane:
        pane.wait_for("KEYECHO ready")
        pane.send("F2")                     # tmux key names: F2, C-Home, M-u, BSpace ...
        pane.send_text("é")                 # literal text, UTF-8
        pane.wait_for(r"#1 0,60")           # a regular expression on the screen text
        screen = pane.capture()             # rows joined by newlines, trailing blanks cut
        colours = pane.capture(escapes=True)  # the same with SGR colour sequences
        pane.display("#{cursor_x},#{cursor_y}")  # any tmux format of the pane
        pane.wait_exit()                    # the command's exit status

Functions and methods:
  binary(name)         path of a test program in KVX_BUILD_DIR/tests (or a given path)
  skip_unless_tmux()   ends the test with status 77 when tmux is not installed
  Pane(command, width=80, height=25, term="xterm-256color", pane_term="tmux-256color",
       env=None, cwd=None, shell=False, raw_log=None)
                       command: argument list (or a shell command line with shell=True);
                       pane_term: tmux's default-terminal (its own TERM for the pane,
                       used when term is None); raw_log: a file that receives every byte
                       the program writes to the terminal (pipe-pane)
  Pane.send(*keys)     tmux send-keys with key names
  Pane.send_text(text) tmux send-keys -l: the characters of text
  Pane.capture(escapes=False)   the screen; escapes=True keeps colours (capture-pane -e)
  Pane.rows()          the screen as a list of exactly `height` rows
  Pane.cells(row)      row (1-based) as a list of Cell(char, fg, bg, bold, blink, reverse):
                       fg and bg are palette numbers (0-15, or 0-255 from 38;5;n), None
                       for the terminal's default
  Pane.wait_for(pattern, timeout=None)   polls the screen until the regular expression
                       matches; returns the screen; fails with the screen shown on timeout
  Pane.wait_until(predicate, what, timeout=None)   the same for any condition
  Pane.display(fmt)    tmux display-message -p for the pane (#{alternate_on}, #{cursor_flag});
                       #{pane_dead_status} comes from the harness's record (tmux 3.3 does
                       not always keep it) and #{pane_dead_signal} is then empty
  Pane.resize(width, height)
  Pane.dead()          whether the command has ended
  Pane.wait_exit(timeout=None)   waits for the end; returns the exit status
                       (128 + the signal's number when a signal ended it)
  Pane.close()         kills the server and removes its directory (also on leaving `with`)

A script is registered in tests/e2e/CMakeLists.txt with
kvx_e2e_test(<name> <script> <args...>): it runs with KVX_BUILD_DIR set, and
status 77 reports it skipped.

Timeouts only bound the waits (default 20 s, KVX_E2E_TIMEOUT overrides): no test
asserts on how long anything takes.
"""

import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
POLL_SECONDS = 0.02


def check(condition, message="check failed"):
    """A test check that holds under python -O too (a bare assert does not)."""
    if not condition:
        raise AssertionError(message)


def skip_unless_tmux():
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        sys.exit(SKIP)


def binary(name):
    if os.path.isabs(name):
        return name
    build = os.environ.get("KVX_BUILD_DIR")
    if not build:
        here = os.path.dirname(os.path.abspath(__file__))
        build = os.path.join(here, "..", "..", "build")
    return os.path.join(build, "tests", name)


Cell = collections.namedtuple("Cell", "char fg bg bold blink reverse")

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_sgr_line(line):
    """The cells of one line of capture-pane -e output."""
    style = {"fg": None, "bg": None, "bold": False, "blink": False, "reverse": False}
    cells = []
    pos = 0
    for match in list(_SGR.finditer(line)) + [None]:
        end = match.start() if match else len(line)
        for ch in line[pos:end]:
            cells.append(Cell(ch, **style))
        if match is None:
            break
        pos = match.end()
        codes = [int(c) if c else 0 for c in re.split("[;:]", match.group(1))]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                style.update(fg=None, bg=None, bold=False, blink=False, reverse=False)
            elif c == 1:
                style["bold"] = True
            elif c == 5:
                style["blink"] = True
            elif c == 7:
                style["reverse"] = True
            elif c == 22:
                style["bold"] = False
            elif c == 25:
                style["blink"] = False
            elif c == 27:
                style["reverse"] = False
            elif 30 <= c <= 37:
                style["fg"] = c - 30
            elif 40 <= c <= 47:
                style["bg"] = c - 40
            elif 90 <= c <= 97:
                style["fg"] = c - 90 + 8
            elif 100 <= c <= 107:
                style["bg"] = c - 100 + 8
            elif c == 39:
                style["fg"] = None
            elif c == 49:
                style["bg"] = None
            elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                style["fg" if c == 38 else "bg"] = codes[i + 2]
                i += 2
            i += 1
    return cells


def default_timeout():
    return float(os.environ.get("KVX_E2E_TIMEOUT", "20"))


class Pane:
    def __init__(self, command, width=80, height=25, term="xterm-256color",
                 pane_term="tmux-256color", env=None, cwd=None, shell=False, raw_log=None):
        self.width = width
        self.height = height
        self.directory = tempfile.mkdtemp(prefix="kvx-tmux-")
        self.socket = os.path.join(self.directory, "socket")
        config = os.path.join(self.directory, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -g default-terminal %s\n" % pane_term)
            f.write("set -g status off\n")
            f.write("set -g remain-on-exit on\n")
            f.write("set -g escape-time 0\n")
            # Modified cursor and function keys in xterm's form (ESC[1;5H ...); tmux 3.3
            # sends them so with or without it, older versions only with it.
            f.write("set -g xterm-keys on\n")
            f.write("set -g history-limit 0\n")
        self.tmux_env = dict(os.environ)
        self.tmux_env.update({"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"})
        self.tmux_env.pop("TMUX", None)
        inner = ["env"]
        if term:
            inner.append("TERM=%s" % term)
        for key, value in (env or {}).items():
            inner.append("%s=%s" % (key, value))
        if shell:
            inner += ["sh", "-c", command]
        else:
            inner += list(command)
        # tmux does not always record a pane's exit status: a file keeps it.
        self.status_file = os.path.join(self.directory, "status")
        line = "%s; s=$?; echo $s > %s; exit $s" % (" ".join(_quote(a) for a in inner),
                                                   _quote(self.status_file))
        if raw_log:
            # The command waits for a line, so the log sees its very first byte.
            line = "stty -echo; read _; stty echo; " + line
        if cwd:
            line = "cd %s && %s" % (_quote(cwd), line)
        self._tmux("-f", config, "new-session", "-d", "-s", "main",
                   "-x", str(width), "-y", str(height), line)
        if raw_log:
            self._tmux("pipe-pane", "-o", "-t", "main", "cat >> %s" % _quote(raw_log))
            self.send("Enter")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-u", "-S", self.socket] + list(args),
                                env=self.tmux_env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def send(self, *keys):
        self._tmux("send-keys", "-t", "main", *keys)

    def send_text(self, text):
        self._tmux("send-keys", "-t", "main", "-l", text)

    def capture(self, escapes=False):
        args = ["capture-pane", "-p", "-t", "main"]
        if escapes:
            args.append("-e")
        return self._tmux(*args)

    def rows(self):
        rows = self.capture().split("\n")[: self.height]
        return rows + [""] * (self.height - len(rows))

    def cells(self, row):
        lines = self.capture(escapes=True).split("\n")
        return parse_sgr_line(lines[row - 1]) if row <= len(lines) else []

    def wait_until(self, predicate, what, timeout=None):
        deadline = time.monotonic() + (timeout or default_timeout())
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise AssertionError("gave up waiting for %s; the screen:\n%s"
                                     % (what, self.capture()))
            time.sleep(POLL_SECONDS)

    def wait_for(self, pattern, timeout=None):
        regex = re.compile(pattern)
        found = []

        def seen():
            screen = self.capture()
            if regex.search(screen):
                found.append(screen)
                return True
            return False

        self.wait_until(seen, repr(pattern), timeout)
        return found[0]

    def display(self, fmt):
        if "#{pane_dead_status}" in fmt and self.dead():
            # tmux does not always record it; the harness's own record stands in.
            fmt = fmt.replace("#{pane_dead_status}", str(self.wait_exit()))
            fmt = fmt.replace("#{pane_dead_signal}", "")
        return self._tmux("display-message", "-p", "-t", "main", fmt).rstrip("\n")

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def dead(self):
        return os.path.exists(self.status_file) and open(self.status_file).read().endswith("\n")

    def wait_exit(self, timeout=None):
        self.wait_until(self.dead, "the command to end", timeout)
        return int(open(self.status_file).read())

    def close(self):
        if self.directory is None:
            return
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.directory, ignore_errors=True)
        self.directory = None


def _quote(arg):
    if re.fullmatch(r"[A-Za-z0-9_./=:,+-]+", arg):
        return arg
    return "'" + arg.replace("'", "'\\''") + "'"
