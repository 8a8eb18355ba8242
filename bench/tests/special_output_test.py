#!/usr/bin/env python3
"""mkdataimage refuses an output that is not a regular file, and leaves it as it was:

- a FIFO named as the image: exit 1, the reason printed, the FIFO still a FIFO and nothing beside it;
- a character device made in a scratch folder (the kind /dev/null is; only where this user may make one);
- a link named as the image is replaced by the image, and the file it names keeps its bytes.

usage: special_output_test.py MKDATAIMAGE
"""
import os
import stat
import subprocess
import sys
import tempfile


def main():
    mkdataimage = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "a.txt"), "wb") as f:
            f.write(b"payload\n")
        outputs = os.path.join(work, "out")
        os.makedirs(outputs)
        specials = {"fifo": stat.S_ISFIFO}
        os.mkfifo(os.path.join(outputs, "fifo"))
        try:
            os.mknod(os.path.join(outputs, "null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            specials["null"] = stat.S_ISCHR
        except PermissionError:
            print("no character device: this user may not make one")
        for name, kind in specials.items():
            target = os.path.join(outputs, name)
            done = subprocess.run([mkdataimage, tree, target], capture_output=True, text=True)
            if done.returncode != 1 or "not a regular file" not in done.stderr:
                failures.append("%s: exit %d, stderr %r" % (name, done.returncode, done.stderr[-400:]))
            if not kind(os.lstat(target).st_mode):
                failures.append("%s: replaced by a regular file" % name)
        left = sorted(set(os.listdir(outputs)) - set(specials))
        if left:
            failures.append("left beside the targets: %s" % left)

        victim = os.path.join(work, "victim")
        with open(victim, "wb") as f:
            f.write(b"own\n")
        link = os.path.join(outputs, "link.iso")
        os.symlink(victim, link)
        done = subprocess.run([mkdataimage, tree, link], capture_output=True, text=True)
        if done.returncode != 0 or os.path.islink(link) or not os.path.isfile(link):
            failures.append("link: exit %d, still a link: %s" % (done.returncode, os.path.islink(link)))
        with open(victim, "rb") as f:
            if f.read() != b"own\n":
                failures.append("link: the file it names was written")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
