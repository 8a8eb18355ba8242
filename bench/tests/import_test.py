#!/usr/bin/env python3
"""importbench imports the last session of a two-session disc that xorriso wrote (Rock Ridge and Joliet)
onto a simulated recorder: the imported trees equal isoinfo -l and isoinfo -J -l of that session, and a new
session appended after the import reads back in xorriso as one tree with the old files byte-identical and
the new one. Long Joliet names and a Rock Ridge disc without Joliet keep their names (and Rock Ridge its
modes and links) after our session. (Images of genisoimage, with a UDF bridge and with a boot catalogue are imported in the
data-disc tests.)

A disc our own data-disc job wrote with folders nested deeper than 8 levels (the level check switched off,
as Ignore on its question does) takes a new session from a program whose check is on.

usage: import_test.py IMPORTBENCH SIMDRIVE LIBSIMDRIVE BURNBENCH   (exit 77 = skipped, naming the tool)
"""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run(argv, env=None, check=True):
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=100)
    out = p.stdout.decode(errors="replace")
    if check and p.returncode != 0:
        sys.exit("%s failed (%d):\n%s" % (" ".join(argv), p.returncode, out))
    return out


def isoinfo_lines(image, start, tree):
    """The entries of one tree of the session at start as "TREE<TAB>path<TAB>size<TAB>block" lines."""
    argv = ["isoinfo", "-l", "-T", str(start), "-i", image] + (["-J"] if tree == "JOLIET" else [])
    lines, folder = set(), ""
    for line in run(argv).splitlines():
        if line.startswith("Directory listing of "):
            folder = line[len("Directory listing of "):].rstrip("/")
            continue
        m = re.match(r"^(\S)\S*\s+\d+\s+\d+\s+\d+\s+(\d+) .*\[\s*(\d+) \d+\]  (.*?) *$", line)
        if not m or m.group(4) in (".", ".."):
            continue
        path = folder + "/" + m.group(4)
        lines.add("%s\t%s/" % (tree, path) if m.group(1) == "d" else "%s\t%s\t%s\t%s" % (tree, path, m.group(2), m.group(3)))
    return lines


def flat_image(simdrive, disc, work):
    """The disc's data tracks at their addresses in one sparse file, and the last track's start."""
    info = run([simdrive, "info", disc])
    starts = [int(s) for s in re.findall(r"^track \d+: session \d+, mode \d, start (\d+)", info, re.M)]
    prefix = os.path.join(work, "exp")
    run([simdrive, "export", disc, prefix])
    flat = os.path.join(work, "flat.iso")
    with open(flat, "wb") as out:
        for n, start in enumerate(starts, 1):
            with open("%s-%02d.iso" % (prefix, n), "rb") as track:
                out.seek(start * 2048)
                out.write(track.read())
    return flat, starts[-1]


def check_import(importbench, simdrive, disc, work):
    listing = os.path.join(work, "imported.txt")
    run([importbench, disc, listing])
    with open(listing) as f:
        got = set(f.read().splitlines())
    flat, start = flat_image(simdrive, disc, work)
    want = isoinfo_lines(flat, start, "ISO") | isoinfo_lines(flat, start, "JOLIET")
    if got != want:
        sys.exit("imported tree differs from isoinfo:\nonly imported: %s\nonly isoinfo: %s" %
                 (sorted(got - want), sorted(want - got)))


def same_files(left, right):
    for base, _, files in os.walk(left):
        for name in files:
            a = os.path.join(base, name)
            b = os.path.join(right, os.path.relpath(a, left))
            if not os.path.exists(b) or not filecmp.cmp(a, b, shallow=False):
                sys.exit("%s differs from %s" % (b, a))


def append_and_extract(importbench, simdrive, preload, disc, work, add):
    """Imports the disc's last session, appends the folder add and extracts the disc with osirrox."""
    out = run([importbench, "--append", add, disc, os.path.join(work, "appended.txt")])
    if "result 0x0" not in out:
        sys.exit("importbench --append: " + out)
    extracted = os.path.join(work, "x")
    env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
    run(["osirrox", "-indev", "/dev/sr9", "-extract", "/", extracted], env=env)
    return extracted


def long_joliet_names(importbench, simdrive, preload, work):
    """Joliet names longer than 64 characters (xorriso's long Joliet names, cut by xorriso past 100) keep
    their length after a session of ours."""
    src = os.path.join(work, "src")
    os.makedirs(src)
    names = ["n" * 61 + ".txt", "L" * 103 + ".txt"]
    for name in names:
        with open(os.path.join(src, name), "w") as f:
            f.write(name + "\n")
    disc = os.path.join(work, "long.disc")
    run([simdrive, "new", disc, "cdr"])
    env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
    run(["xorriso", "-dev", "/dev/sr9", "-rockridge", "off", "-joliet", "on", "-compliance", "joliet_long_names",
         "-map", src, "/", "-commit"], env=env)
    flat, start = flat_image(simdrive, disc, work)
    before = sorted(l.split("\t")[1] for l in isoinfo_lines(flat, start, "JOLIET"))
    lengths = sorted(len(n) - 1 for n in before)
    if lengths[0] != 65 or lengths[1] < 100:
        sys.exit("xorriso wrote other Joliet names: %s" % before)
    add = os.path.join(work, "add")
    os.makedirs(add)
    with open(os.path.join(add, "new.txt"), "w") as f:
        f.write("new\n")
    extracted = append_and_extract(importbench, simdrive, preload, disc, work, add)
    got = sorted(os.listdir(extracted))
    want = sorted([n[1:] for n in before] + ["new.txt"])
    if got != want:
        sys.exit("after the append: %s, wanted %s" % (got, want))


def lsdl(preload, disc):
    """{path: (mode text, link target or None)} of every entry xorriso reads on the disc."""
    env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
    out = run(["xorriso", "-indev", "/dev/sr9", "-find", "/", "-exec", "lsdl"], env=env)
    entries = {}
    for line in out.splitlines():
        m = re.match(r"^([-dlrwxstST]{10}) .*? '(/[^']*)'(?: -> '([^']*)')?$", line)
        if m and m.group(2) != "/":
            entries[m.group(2)] = (m.group(1), m.group(3))
    return entries


def rock_ridge(importbench, simdrive, preload, work):
    """A Rock Ridge disc without Joliet keeps every old and new name, mode and link after a session of ours."""
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "Sub Folder"))
    files = {"Mixed Case Old Name.txt": 0o644, "run.sh": 0o755, "read only.TXT": 0o444,
             "Sub Folder/deeper file.Data": 0o640}
    for name, mode in files.items():
        with open(os.path.join(src, name), "w") as f:
            f.write(name + "\n")
        os.chmod(os.path.join(src, name), mode)
    os.symlink("run.sh", os.path.join(src, "link to run"))
    disc = os.path.join(work, "rr.disc")
    run([simdrive, "new", disc, "cdr"])
    env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
    run(["xorriso", "-dev", "/dev/sr9", "-rockridge", "on", "-joliet", "off", "-map", src, "/", "-commit"], env=env)
    before = lsdl(preload, disc)

    add = os.path.join(work, "add")
    os.makedirs(os.path.join(add, "New Folder"))
    added = {"A new name, longer than eight.three": 0o600, "tool": 0o750, "New Folder/inner Name.dat": 0o644}
    for name, mode in added.items():
        with open(os.path.join(add, name), "w") as f:
            f.write(name + "\n")
        os.chmod(os.path.join(add, name), mode)
    extracted = append_and_extract(importbench, simdrive, preload, disc, work, add)
    after = lsdl(preload, disc)
    want = dict(before)
    want["/New Folder"] = ("drwxr-xr-x", None)
    for name, mode in added.items():
        want["/" + name] = ("-" + "".join(c if mode & (1 << (8 - i)) else "-" for i, c in enumerate("rwxrwxrwx")),
                            None)
    if after != want:
        sys.exit("after the append, as xorriso reads it:\n%s\nwanted:\n%s" % (sorted(after.items()), sorted(want.items())))
    if os.readlink(os.path.join(extracted, "link to run")) != "run.sh":
        sys.exit("the symbolic link did not survive")
    same_files(src, extracted)
    same_files(add, extracted)


def deep_disc_of_our_own(importbench, burnbench, simdrive, preload, work):
    """burnbench writes a tree ten folders deep; importbench (a fresh configuration, level check on)
    appends a folder, and both sessions' files read back."""
    src = os.path.join(work, "src")
    deep = os.path.join(src, *("L%d" % n for n in range(1, 11)))
    os.makedirs(deep)
    with open(os.path.join(deep, "deep.txt"), "w") as f:
        f.write("ten folders down\n")
    disc = os.path.join(work, "deep.disc")
    run([simdrive, "new", disc, "cdr"])
    out = run([burnbench, "--tao", "--close", "session", disc, src])
    if "turning off the ISO directory level check" not in out or "result 0x0" not in out:
        sys.exit("burnbench: " + out)
    add = os.path.join(work, "add")
    os.makedirs(add)
    with open(os.path.join(add, "later.txt"), "w") as f:
        f.write("appended\n")
    extracted = append_and_extract(importbench, simdrive, preload, disc, work, add)
    same_files(src, extracted)
    same_files(add, extracted)


def main():
    importbench, simdrive, preload, burnbench = sys.argv[1:5]
    for tool in ("xorriso", "osirrox", "isoinfo"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="import-test-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(os.path.join(src, "Docs", "Deeper"))
        with open(os.path.join(src, "big.bin"), "wb") as f:
            f.write(os.urandom(300000))
        with open(os.path.join(src, "Docs", "a rather long file name for joliet.text"), "w") as f:
            f.write("first session\n")
        with open(os.path.join(src, "Docs", "Deeper", "deep.txt"), "w") as f:
            f.write("deep\n")
        second = os.path.join(work, "second.txt")
        with open(second, "w") as f:
            f.write("second session\n")

        # A two-session disc of xorriso, Rock Ridge and Joliet, left appendable.
        disc = os.path.join(work, "xorriso.disc")
        run([simdrive, "new", disc, "cdr"])
        env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
        run(["xorriso", "-dev", "/dev/sr9", "-joliet", "on", "-map", src, "/", "-commit"], env=env)
        run(["xorriso", "-dev", "/dev/sr9", "-joliet", "on", "-map", second, "/Docs/second.txt", "-commit"], env=env)
        check_import(importbench, simdrive, disc, work)

        # A new session after the imported one: xorriso reads one tree with the old and the new files.
        add = os.path.join(work, "add")
        os.makedirs(add)
        with open(os.path.join(add, "third.txt"), "w") as f:
            f.write("third session\n")
        out = run([importbench, "--append", add, disc, os.path.join(work, "again.txt")])
        if "result 0x0" not in out:
            sys.exit("importbench --append: " + out)
        toc = run(["xorriso", "-outdev", "/dev/sr9", "-toc"], env=env)
        if "ISO session  :   3 ," not in toc:
            sys.exit("xorriso -toc:\n" + toc)
        extracted = os.path.join(work, "x")
        run(["osirrox", "-indev", "/dev/sr9", "-extract", "/", extracted], env=env)
        names = sorted(os.path.relpath(os.path.join(b, n), extracted) for b, _, fs in os.walk(extracted) for n in fs)
        if len(names) != 5:
            sys.exit("extracted: %s" % names)
        same_files(src, extracted)
        if not any(n.lower() == "third.txt" for n in names):
            sys.exit("the new session's file is missing: %s" % names)

        long_joliet_names(importbench, simdrive, preload, os.path.join(work, "long"))
        rock_ridge(importbench, simdrive, preload, os.path.join(work, "rr"))
        deep_disc_of_our_own(importbench, burnbench, simdrive, preload, os.path.join(work, "deep"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
