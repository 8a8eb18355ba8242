#!/usr/bin/env python3
"""imagebench, projbench and spanbench refuse a FIFO named as their output, say why, and leave it as it was
(nothing beside it); a character device made in a scratch folder is refused alike where this user may make one.

usage: bench_special_output_test.py IMAGEBENCH PROJBENCH SPANBENCH
"""
import os
import stat
import subprocess
import sys
import tempfile


def main():
    imagebench, projbench, spanbench = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        iso = os.path.join(work, "small.iso")
        with open(iso, "wb") as f:
            f.write(bytes(20 * 2048))
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "a.txt"), "wb") as f:
            f.write(b"payload\n")
        projects = os.path.join(work, "projects")
        done = subprocess.run([projbench, projects], capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            print("projbench cannot make its projects: %s" % done.stderr[-400:])
            return 1
        project = os.path.join(projects, "bench.CPJ")

        def special(folder, name, make):
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, name)
            make(path)
            return path

        kinds = {"FIFO": (os.mkfifo, stat.S_ISFIFO)}
        try:
            probe = os.path.join(work, "probe")
            os.mknod(probe, 0o600 | stat.S_IFCHR, os.makedev(1, 3))
            os.remove(probe)
            kinds["device"] = (lambda p: os.mknod(p, 0o600 | stat.S_IFCHR, os.makedev(1, 3)), stat.S_ISCHR)
        except PermissionError:
            print("no character device: this user may not make one")
        for kind, (make, check) in kinds.items():
            runs = {
                "imagebench": lambda f: ([imagebench, iso, special(f, "out.q9d", make)], "out.q9d"),
                "projbench": lambda f: ([projbench, "--open", project, special(f, "out.CPJ", make)], "out.CPJ"),
                "spanbench": lambda f: ([spanbench, tree, "100", f], "DISC_1.iso"),  # room for the restore program of any build
            }
            for tool, command in runs.items():
                folder = os.path.join(work, tool + "-" + kind)
                if tool == "spanbench":
                    special(folder, "DISC_1.iso", make)
                args, name = command(folder)
                done = subprocess.run(args, capture_output=True, text=True, timeout=300)
                said = done.stdout + done.stderr
                reason = "is a FIFO, not a file" if tool == "spanbench" and kind == "FIFO" else \
                    "is a device, not a file" if tool == "spanbench" else \
                    "not a regular file" if tool == "imagebench" else "device, FIFO or socket, not a file"
                if done.returncode == 0 or reason not in said:
                    failures.append("%s on a %s: exit %d, said %r" % (tool, kind, done.returncode, said[-400:]))
                target = os.path.join(folder, name)
                if not check(os.lstat(target).st_mode):
                    failures.append("%s on a %s: replaced" % (tool, kind))
                left = [e for e in os.listdir(folder) if e not in (name, "spanbench-config")]
                if left:
                    failures.append("%s on a %s: left beside it: %s" % (tool, kind, left))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
