#!/usr/bin/env python3
"""mkdataimage names what it leaves out, with the real cause, and fails for it:

- a tree deeper than the longest path the system opens: the folder at that depth is named as too long,
  the file below it is listed as not on the image, and the run exits 1;
- a project whose [ISO9660] section holds a line the load does not take: the line is printed (no question,
  no editor), and the run exits 1;
- a project that gives an ISO 9660 name the naming rules change: the change is listed as a rename;
- with --no-check the deep tree's image is written and its folder still named, without the source check;
- a source removed between the tree and the build: the report log (its header naming the program) names it
  and the run exits 1;
- a build that fails (its boot image is missing) prints the report log and starts no viewer on it (an
  "xdg-open" first on PATH would note it);
- a folder that cannot be read is named as left out and fails the run; a mount of a folder above it inside
  the tree (in a mount namespace of its own, where unshare can make one) is named as left out, as a link
  that loops is.

usage: left_out_test.py MKDATAIMAGE
"""
import os
import shutil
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


def check_report_log(mkdataimage, work):
    failures = []
    src = os.path.join(work, "removed")
    os.makedirs(src)
    for name in ("stays.txt", "goes.txt"):
        with open(os.path.join(src, name), "wb") as f:
            f.write(name.encode() * 3000)
    run_ = subprocess.Popen([mkdataimage, "--wait-before-build", src, os.path.join(work, "removed.iso")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run_.stdout.readline().strip() != "tree ready":
        run_.kill()
        return ["removed source: no tree"]
    os.unlink(os.path.join(src, "goes.txt"))
    output, _ = run_.communicate("\n", timeout=120)
    if run_.returncode != 1:
        failures.append("removed source: exit %d, expected 1" % run_.returncode)
    logged = [line for line in output.splitlines() if line.startswith("mkdataimage: report log: ")]
    if not any(os.path.join(src, "goes.txt") in line for line in logged):
        failures.append("removed source: not named by the report log: " + output[-800:])
    if not logged or " by Tessaro" not in logged[0]:
        failures.append("removed source: the log's header names no program: %r" % logged[:1])

    # A failed build: its log is printed, and no viewer is started on it.
    opener = os.path.join(work, "bin")
    os.makedirs(opener)
    marker = os.path.join(work, "opener-started")
    with open(os.path.join(opener, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\necho \"$@\" > '%s'\n" % marker)
    os.chmod(os.path.join(opener, "xdg-open"), 0o755)
    project = os.path.join(work, "boot.CPJ")
    done = run([mkdataimage, "--save", project, src, os.path.join(work, "boot-plain.iso")])
    with open(project, "rb") as f:
        text = f.read().decode().replace("\r\n", "\n")
    with open(project, "wb") as f:
        f.write(text.replace("\nROOT\n", "\nTORITO\nFILE=%s\n/TORITO\nROOT\n" % os.path.join(work, "gone.img"),
                             1).encode())
    env = dict(os.environ, PATH=opener + os.pathsep + os.environ.get("PATH", ""))
    done = subprocess.run([mkdataimage, project, os.path.join(work, "boot.iso")], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, env=env)
    if done.returncode != 1 or "report log: " not in done.stdout:
        failures.append("failed build: exit %d, log printed: %s" % (done.returncode, "report log: " in done.stdout))
    if os.path.exists(marker):
        failures.append("failed build: a viewer was started on its log")
    if "view the log" in done.stdout:
        failures.append("failed build: a run without a person was asked to view the log")
    return failures


def check_unlisted_folders(mkdataimage, work):
    """A folder nobody may list (tried as another user when this runs as root, who may list anything) and a
    mount of a folder above it inside the tree."""
    failures = []
    src = os.path.join(work, "locked")
    os.makedirs(os.path.join(src, "shut"))
    os.makedirs(os.path.join(src, "open", "inner"))
    for rel in ("shut/hidden.txt", "open/seen.txt"):
        with open(os.path.join(src, rel), "wb") as f:
            f.write(b"data\n")
    os.chmod(os.path.join(src, "shut"), 0)
    try:
        argv = [mkdataimage, src, os.path.join(work, "locked.iso")]
        if os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            if not setpriv:
                print("unlisted folder: left out, setpriv is not installed")
                argv = None
            else:
                os.chmod(work, 0o777)
                other = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
                # The other user must reach the program and the work folder (a clone in a private folder
                # leaves them out of its reach).
                reach = subprocess.run(other + ["sh", "-c", 'test -x "$1" && test -w "$2" && test -r "$3"', "sh",
                                                mkdataimage, work, os.path.join(src, "open")])
                if reach.returncode != 0:
                    print("unlisted folder: left out, another user cannot reach the program or the work folder")
                    argv = None
                else:
                    argv = other + argv
        if argv:
            done = run(argv)
            if done.returncode != 1:
                failures.append("unlisted folder: exit %d, expected 1: %s" % (done.returncode, done.stdout[-800:]))
            if "Left out: %s is a folder that cannot be read" % os.path.join(src, "shut") not in done.stdout:
                failures.append("unlisted folder: not named as left out: " + done.stdout[-800:])
    finally:
        os.chmod(os.path.join(src, "shut"), 0o755)

    # The mount lives in a mount namespace of its own, which goes with the run.
    unshare = shutil.which("unshare")
    inner = os.path.join(src, "open", "inner")
    namespace = [unshare, "--mount", "--map-root-user", "sh", "-c"] if unshare else []
    probe = subprocess.run(namespace + ['mount --bind "$1" "$2"', "sh", src, inner],
                           capture_output=True) if unshare else None
    if not probe or probe.returncode != 0:
        print("mount inside the tree: left out, no mount namespace can be made here")
        return failures
    done = run(namespace + ['mount --bind "$1" "$2" && exec "$3" "$1" "$4"', "sh", src, inner, mkdataimage,
                            os.path.join(work, "mounted.iso")])
    if "Left out: %s is a folder that holds itself" % inner not in done.stdout:
        failures.append("mount of a folder above: not named as left out: " + done.stdout[-800:])
    return failures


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
                text = f.read().decode().replace("\r\n", "\n")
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
        failures += check_report_log(mkdataimage, work)
        failures += check_unlisted_folders(mkdataimage, work)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
