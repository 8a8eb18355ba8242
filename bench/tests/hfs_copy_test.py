#!/usr/bin/env python3
"""hfsbench copy writes a volume's compact copy that hfsutils mounts and reads like the volume itself:

- a volume made and filled by hformat/hcopy (folders, an empty file, files of several sizes) is copied; the
  copy mounts with hmount, lists the same tree with hls and gives back every file byte for byte with hcopy;
- a link at the copy's name is replaced and the file it names keeps its bytes;
- a FIFO at the copy's name is refused, the reason printed, and it stays a FIFO with nothing beside it.

usage: hfs_copy_test.py HFSBENCH   (exit 77 when hfsutils is missing)
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

TOOLS = ["hformat", "hmount", "humount", "hcopy", "hls", "hmkdir"]


def run(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=60)


def tree_of(env, volume):
    """Every path of the mounted volume with its data size, listed by hls."""
    if run(env, "hmount", volume).returncode != 0:
        return None
    listing = run(env, "hls", "-R", "-l", ":").stdout
    run(env, "humount")
    return listing


def main():
    hfsbench = sys.argv[1]
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("skipped: hfsutils missing (%s)" % ", ".join(missing))
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=work)  # hfsutils keep their current volume in ~/.hcwd
        volume = os.path.join(work, "vol.hfs")
        with open(volume, "wb") as f:
            f.truncate(4 * 1024 * 1024)
        files = {":Empty": b"", ":Small.txt": b"small\n", ":Docs:Big.bin": os.urandom(700 * 1024),
                 ":Docs:Deep:Odd.bin": os.urandom(12345)}
        steps = [["hformat", "-l", "Source", volume], ["hmount", volume], ["hmkdir", ":Docs"],
                 ["hmkdir", ":Docs:Deep"]]
        for path, data in files.items():
            local = os.path.join(work, "in-" + path.replace(":", "_"))
            with open(local, "wb") as f:
                f.write(data)
            steps.append(["hcopy", "-r", local, path])
        steps.append(["humount"])
        for step in steps:
            done = run(env, *step)
            if done.returncode != 0:
                print("cannot make the volume: %s: %s" % (" ".join(step), done.stderr))
                return 1
        expected = tree_of(env, volume)

        copy = os.path.join(work, "copy.hfs")
        done = subprocess.run([hfsbench, "copy", volume, copy], capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            failures.append("copy: exit %d, stderr %r" % (done.returncode, done.stderr[-400:]))
        else:
            if tree_of(env, copy) != expected:
                failures.append("copy: hls lists another tree")
            run(env, "hmount", copy)
            for path, data in files.items():
                back = os.path.join(work, "back")
                got = run(env, "hcopy", "-r", path, back)
                with open(back, "rb") as f:
                    if got.returncode != 0 or f.read() != data:
                        failures.append("copy: %s does not read back as written" % path)
                os.remove(back)
            run(env, "humount")

        victim = os.path.join(work, "victim")
        with open(victim, "wb") as f:
            f.write(b"own\n")
        link = os.path.join(work, "link.hfs")
        os.symlink(victim, link)
        done = subprocess.run([hfsbench, "copy", volume, link], capture_output=True, text=True, timeout=60)
        if done.returncode != 0 or os.path.islink(link) or tree_of(env, link) != expected:
            failures.append("link: exit %d, still a link: %s" % (done.returncode, os.path.islink(link)))
        with open(victim, "rb") as f:
            if f.read() != b"own\n":
                failures.append("link: the file it names was written")

        outputs = os.path.join(work, "out")
        os.makedirs(outputs)
        fifo = os.path.join(outputs, "fifo")
        os.mkfifo(fifo)
        done = subprocess.run([hfsbench, "copy", volume, fifo], capture_output=True, text=True, timeout=60)
        if done.returncode == 0 or "is a FIFO, not a file" not in done.stderr:
            failures.append("fifo: exit %d, stderr %r" % (done.returncode, done.stderr[-400:]))
        if not stat.S_ISFIFO(os.lstat(fifo).st_mode) or os.listdir(outputs) != ["fifo"]:
            failures.append("fifo: replaced, or something left beside it: %s" % os.listdir(outputs))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
