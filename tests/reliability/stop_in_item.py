"""SIGINT, SIGTERM and SIGHUP end a LOADTAB import that is inside an item
that never ends: the item reader asks for them once per block it reads, so
the import stops without waiting for the item's end, ends by the signal,
and leaves no memory grown with the item.

Cases (each a source that never ends, into a C field and into an M field):
  dev_zero        the ASCII file is /dev/zero
  unclosed_quote  standard input: a quotation mark, then bytes for ever

Usage: stop_in_item.py CASE"""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from programs import MB, check, definition, program, sanitized, write

# The signal is sent once the import has run this long; the program must be
# gone well within the patience below (it answers within a block's read).
RUNNING = 0.5
PATIENCE = 10.0
CEILING = (512 if sanitized() else 128) * MB


def feed_for_ever(pipe):
    block = b"x" * 65536
    try:
        pipe.write(b'"')
        while True:
            pipe.write(block)
    except (BrokenPipeError, ValueError, OSError):
        pass


def stopped(work, source, sig, field):
    write(os.path.join(work, "x.def"), definition(b"10, %s, A" % field))
    stdin = subprocess.PIPE if source == "-" else subprocess.DEVNULL
    what = "%s into a %s field, %s" % (source, field.decode(), signal.Signals(sig).name)
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen([program("loadtab"), "--batch", "--overwrite", "x.def", source,
                                  "x.dbf"], cwd=work, stdin=stdin, stdout=subprocess.DEVNULL,
                                 stderr=err)
        if stdin == subprocess.PIPE:
            threading.Thread(target=feed_for_ever, args=(child.stdin,), daemon=True).start()
        time.sleep(RUNNING)
        check(child.poll() is None, "%s: ended before the signal" % what)
        child.send_signal(sig)
        deadline = time.monotonic() + PATIENCE
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.monotonic() > deadline:
                child.kill()
                child.wait()
                check(False, "%s: still running %.0f s after the signal" % (what, PATIENCE))
            time.sleep(0.01)
        child.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        stderr = err.read().decode("latin-1")
    check(child.returncode in (-sig, 1), "%s: status %d, %r" % (what, child.returncode, stderr))
    check(usage.ru_maxrss * 1024 <= CEILING,
          "%s: a peak of %d MB" % (what, usage.ru_maxrss * 1024 // MB))
    return what


def main():
    case = sys.argv[1]
    source = {"dev_zero": "/dev/zero", "unclosed_quote": "-"}[case]
    seen = []
    with tempfile.TemporaryDirectory(prefix="kvx-stop-") as work:
        for field in (b"C", b"M"):
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                seen.append(stopped(work, source, sig, field))
    print("ok: " + "; ".join(seen))


if __name__ == "__main__":
    main()
