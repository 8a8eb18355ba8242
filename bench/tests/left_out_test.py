#!/usr/bin/env python3
"""mkdataimage names what it leaves out, with the real cause, and fails for it:

- a tree deeper than the longest path the system opens: the folder at that depth is named as too long,
  the file below it is listed as not on the image, and the run exits 1;
- a project whose [ISO9660] section holds a line the load does not take: the line is printed (no question,
  no editor), and the run exits 1;
- a project that gives an ISO 9660 name the naming rules change: the change is listed as a rename;
- with --no-check the deep tree's image is written and its folder still named, without the source check.

usage: left_out_test.py MKDATAIMAGE
"""
import os
import subprocess
import sys
import tempfile


def deep_tree(src):
    """A chain of folders whose path grows past 4096 bytes, a file at its end; the path below src."""
    os.makedirs(src)
    fd = os.open(src, os.O_RDONLY)
    rel = []
    try:
        while len("/".join(rel)) < 4300:
            name = "d%02d_" % len(rel) + "x" * 200
            os.mkdir(name, dir_fd=fd)
            sub = os.open(name, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = sub
            rel.append(name)
        with open(os.open("deep.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
            f.write(b"far down\n")
    finally:
        os.close(fd)
    return "/".join(rel + ["deep.txt"])


def run(args):
    # Apart: a long line on stdout could otherwise be cut by a line on stderr.
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def main():
    mkdataimage = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "deep")
        rel = deep_tree(src)
        done = run([mkdataimage, src, os.path.join(work, "deep.iso")])
        if done.returncode != 1:
            failures.append("deep tree: exit %d, expected 1" % done.returncode)
        if "longer than the system can open" not in done.stdout:
            failures.append("deep tree: the folder's cause is not named")
        if "not a regular file" in done.stdout:
            failures.append("deep tree: a folder is called not a regular file")
        if ("NOT ON THE IMAGE: " + os.path.join(src, rel)) not in done.stdout:
            failures.append("deep tree: the file below is not listed as missing")
        if failures:
            print(done.stdout[-3000:])
        unchecked = os.path.join(work, "unchecked.iso")
        done = run([mkdataimage, "--no-check", src, unchecked])
        if done.returncode != 0 or not os.path.isfile(unchecked):
            failures.append("--no-check: exit %d, image written: %s" % (done.returncode, os.path.isfile(unchecked)))
        if "longer than the system can open" not in done.stdout or "NOT ON THE IMAGE" in done.stdout:
            failures.append("--no-check: the folder is not named, or the sources were checked: " + done.stdout[-800:])

        plain = os.path.join(work, "plain")
        os.makedirs(plain)
        with open(os.path.join(plain, "a.txt"), "wb") as f:
            f.write(b"first\n")
        project = os.path.join(work, "p.CPJ")
        done = run([mkdataimage, "--save", project, plain, os.path.join(work, "p.iso")])
        if done.returncode != 0:
            failures.append("saving the project failed: " + done.stdout[-800:])
        else:
            with open(project, "rb") as f:
                text = f.read().decode()
            bad = "/NOSUCHKEYWORD refused line"
            with open(project, "wb") as f:
                f.write(text.replace("\nROOT\n", "\nROOT\n%s\n" % bad, 1).encode())
            done = run([mkdataimage, project, os.path.join(work, "q.iso")])
            if done.returncode != 1:
                failures.append("refused project line: exit %d, expected 1" % done.returncode)
            if not any(bad in line and "left out of the project" in line for line in done.stdout.splitlines()):
                failures.append("refused project line not printed: " + done.stdout[-800:])
            if "view the log" in done.stdout:
                failures.append("a run without a person was asked to view the log")
            renaming = os.path.join(work, "r.CPJ")
            with open(renaming, "wb") as f:
                f.write(text.replace('/ISO "A.TXT"', '/ISO "A;B.TXT"', 1).encode())
            done = run([mkdataimage, renaming, os.path.join(work, "r.iso")])
            if done.returncode != 0 or "renamed: ISO 9660 name A;B.TXT of the project -> A_B.TXT" not in done.stdout:
                failures.append("explicit ISO name changed without a note: " + done.stdout[-800:])
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
