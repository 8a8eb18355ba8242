#!/usr/bin/env python3
"""scriptbench writes its projects into an output folder another user may write: her link at a project's name
(to a file of the user's own), her FIFO there, or her folder there is never written through, and her folder at
the name of the run's settings folder is not taken for it.

usage: foreign_output_test.py SCRIPTBENCH
"""
import os
import stat
import subprocess
import sys
import tempfile

OTHER = 4242  # her user number, where the test runs as root
OWN_TEXT = b"the user's own private text"


def hers(path):
    if os.geteuid() == 0:
        os.lchown(path, OTHER, OTHER)


def main():
    scriptbench = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "a.txt"), "wb") as f:
            f.write(b"payload\n")
        home = os.path.join(work, "home")
        os.makedirs(home, mode=0o700)
        own = os.path.join(home, "private")
        with open(own, "wb") as f:
            f.write(OWN_TEXT)
        for kind in ("link", "FIFO", "folder"):
            out = os.path.join(work, "out-" + kind)
            os.makedirs(out)
            os.chmod(out, 0o777)
            hers(out)
            target = os.path.join(out, "a.CPJ")
            if kind == "link":
                os.symlink(own, target)
            elif kind == "FIFO":
                os.mkfifo(target, 0o666)
            else:
                os.makedirs(target)
                with open(os.path.join(target, "hers"), "wb") as f:
                    f.write(b"hers")
            hers(target)
            # Her folder at the settings folder's old name: not taken for the run's settings.
            config = os.path.join(out, "scriptbench-config")
            os.makedirs(config)
            os.chmod(config, 0o777)
            hers(config)
            try:
                done = subprocess.run([scriptbench, tree, out], capture_output=True, text=True, timeout=300)
            except subprocess.TimeoutExpired:
                failures.append("%s: scriptbench did not end" % kind)
                continue
            said = done.stdout + done.stderr
            with open(own, "rb") as f:
                if f.read() != OWN_TEXT:
                    failures.append("%s: the user's own file was written" % kind)
            mode = os.lstat(target).st_mode
            if kind == "FIFO" and (not stat.S_ISFIFO(mode) or done.returncode == 0 or "FIFO" not in said):
                failures.append("FIFO: exit %d, said %r" % (done.returncode, said[-400:]))
            if kind == "folder" and (not stat.S_ISDIR(mode) or os.listdir(target) != ["hers"] or done.returncode == 0):
                failures.append("folder: exit %d, entries %r" % (done.returncode, os.listdir(target)))
            if kind == "link" and (done.returncode != 0 or not stat.S_ISREG(mode)):
                failures.append("link: exit %d, said %r" % (done.returncode, said[-400:]))
            if os.listdir(config):
                failures.append("%s: her settings folder was used: %r" % (kind, os.listdir(config)))
            left = sorted(e for e in os.listdir(out) if e not in ("a.CPJ", "b.CPJ", "scriptbench-config"))
            if left:
                failures.append("%s: left in the output folder: %r" % (kind, left))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
