#!/usr/bin/env python3
"""mkdataimage on a tree of awkward names, deep folders, case-only twins, a FIFO, a link at the top, a link
back to its parent folder and a file that shrinks before the build: every regular file extracts
byte-identical with osirrox and with 7z (the shrunk one as its new bytes followed by zeros), and the
renamed and left-out entries are listed; the run exits 1, its report log naming the shrunk file.

With ISOHARNESS also `isoharness -J` on the same tree (before the shrink): Joliet names unique without
regard to case, every file extracted byte-identical with 7z, and no output left after a failed run.

The project road: `mkdataimage --save` saves the project it made, `mkdataimage PROJECT.CPJ` builds the same
files from it and, with a floppy boot image added to its [ISO9660] section, the boot entry (isoinfo); with
SCRIPTBENCH, `scriptbench PROJECT.CPJ` saves both projects twice alike.

usage: awkward_tree_test.py MKDATAIMAGE [ISOHARNESS [SCRIPTBENCH]]   (exit 77 = skipped, naming the tool)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def build_tree(src):
    def put(rel, data):
        path = os.path.join(src, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    names = ["a b.txt", "-", " ", "Foo.txt", "foo.txt", "n" * 70 + ".txt", "semi;colon.txt", "colon:name.txt",
             "\u00e9t\u00e9 \u00fcber.txt", "\u65e5\u672c\u8a9e.txt", "smile\U0001F600.txt", "star*q?.txt",
             "back\\slash.txt", ".hidden", "noext", "many.dots.in.name.tar.gz", "UPPER.TXT", "quote'\"x.txt"]
    for i, name in enumerate(names):
        put(name, ("%d:%s\n" % (i, name)).encode() * (i + 1))
    put("Dir/inside.txt", b"upper folder\n")
    put("dir/inside.txt", b"lower folder\n")
    deep = "/".join("level%d" % i for i in range(1, 13))
    put(deep + "/deepest.txt", b"twelve levels down\n")
    put("target.txt", b"the link's target, longer than the link text\n" * 20)
    os.symlink("target.txt", os.path.join(src, "toplink"))
    os.makedirs(os.path.join(src, "links"))
    os.symlink("../target.txt", os.path.join(src, "links", "tolink"))
    os.makedirs(os.path.join(src, "loopdir"))
    put("loopdir/kept.txt", b"beside the loop\n")
    os.symlink("..", os.path.join(src, "loopdir", "up"))
    os.mkfifo(os.path.join(src, "fifo"))
    put("shrink.bin", bytes(range(256)) * 400)


def source_files(src):
    """Regular files below src, following links but not back into a folder that holds them."""
    found = []

    def walk(folder, rel, ancestors):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            try:
                st = os.stat(path)
            except OSError:
                continue
            key = (st.st_dev, st.st_ino)
            if os.path.isdir(path):
                if key not in ancestors:
                    walk(path, rel + [name], ancestors | {key})
            elif os.path.isfile(path):
                found.append(rel + [name])

    st = os.stat(src)
    walk(src, [], {(st.st_dev, st.st_ino)})
    return found


def joliet_path(src, rel, renames):
    """The image path of a source file: the longest renamed prefix replaced by its Joliet path."""
    source = os.path.join(src, *rel)
    best = None
    for old, new in renames.items():
        if (source == old or source.startswith(old + "/")) and (best is None or len(old) > len(best)):
            best = old
    if best is None:
        return "/".join(rel)
    rest = source[len(best):].lstrip("/")
    head = renames[best].replace("\\", "/").strip("/")
    return head + ("/" + rest if rest else "")


def resolve(root, rel):
    """The extracted file: each component as named, else one that differs only in case (folders whose
    names differ only in case are one folder on a Joliet disc)."""
    path = root
    for part in rel.split("/"):
        exact = os.path.join(path, part)
        if not os.path.exists(exact) and os.path.isdir(path):
            matches = [n for n in os.listdir(path) if n.lower() == part.lower()]
            if len(matches) == 1:
                exact = os.path.join(path, matches[0])
        path = exact
    return path


def renamed_entries(tool, output):
    renames = {}
    for line in output.splitlines():
        m = re.match(tool + r": renamed: (.*) -> ISO 9660 .* \| Joliet (.*)$", line)
        if m:
            renames[m.group(1)] = m.group(2)
    return renames


def check_isoharness(isoharness, src, files, work):
    failures = []
    image = os.path.join(work, "harness.iso")
    done = subprocess.run([isoharness, "-J", src, image], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(done.stdout)
    if done.returncode != 0:
        return ["isoharness failed with %d" % done.returncode]
    renames = renamed_entries("isoharness", done.stdout)
    target = os.path.join(work, "harness-7z")
    subprocess.run(["7z", "x", "-y", "-o" + target, image], stdout=subprocess.DEVNULL)
    for folder, names, _ in os.walk(target):
        folded = [n.lower() for n in names]
        if len(set(folded)) != len(folded):
            failures.append("isoharness: Joliet names in %s differ only in case" % folder)
    for rel in files:
        with open(os.path.join(src, *rel), "rb") as f:
            data = f.read()
        path = os.path.join(target, joliet_path(src, rel, renames))
        if not os.path.isfile(path) or open(path, "rb").read() != data:
            failures.append("isoharness: %s is not on the image as it is" % os.path.join(src, *rel))
    missing = os.path.join(work, "no-such-folder", "x.iso")
    done = subprocess.run([isoharness, "-J", src, missing], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode == 0 or os.path.exists(missing):
        failures.append("isoharness: a failed write reported success or left a file")
    return failures


def files_of(image, target):
    subprocess.run(["7z", "x", "-y", "-o" + target, image], stdout=subprocess.DEVNULL)
    found = {}
    for folder, _, names in os.walk(target):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, target)] = f.read()
    return found


def check_project_road(mkdataimage, scriptbench, work):
    src = os.path.join(work, "plain")
    for rel, data in (("a.txt", b"first\n"), ("sub/b.txt", b"second\n" * 999), ("sub/deeper/c.bin", bytes(5000)),
                      ("sub/trail ", b"a name that ends in a blank\n")):
        os.makedirs(os.path.dirname(os.path.join(src, rel)), exist_ok=True)
        with open(os.path.join(src, rel), "wb") as f:
            f.write(data)
    project = os.path.join(work, "plain.CPJ")
    first, second = os.path.join(work, "plain1.iso"), os.path.join(work, "plain2.iso")
    for args in ([mkdataimage, "--save", project, src, first], [mkdataimage, project, second]):
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            return ["%s failed: %s" % (" ".join(args[1:]), done.stdout[-800:])]
    failures = []
    built = files_of(first, os.path.join(work, "plain1"))
    if sorted(built) != ["a.txt", "sub/b.txt", "sub/deeper/c.bin", "sub/trail "]:
        failures.append("the folder's image holds %s" % sorted(built))
    if files_of(second, os.path.join(work, "plain2")) != built:
        failures.append("the saved project does not build the same files")
    # The same project with a 1.44 MB floppy boot image in its [ISO9660] section.
    boot = os.path.join(work, "boot.img")
    with open(boot, "wb") as f:
        f.write(b"\xeb\x3c\x90" + bytes(1474560 - 3))
    with open(project, "rb") as f:
        text = f.read().decode().replace("\r\n", "\n")
    block = "TORITO\nFILE=%s\nLOADADDRESS=7c0\nSECTORCOUNT=1\nEMULATION=2\nOS=0\n/TORITO\n" % boot
    booting = os.path.join(work, "boot.CPJ")
    with open(booting, "wb") as f:
        f.write(text.replace("\nROOT\n", "\n" + block + "ROOT\n", 1).encode())
    third = os.path.join(work, "boot.iso")
    done = subprocess.run([mkdataimage, booting, third], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        failures.append("the project with a boot image failed: %s" % done.stdout[-800:])
    else:
        info = subprocess.run(["isoinfo", "-d", "-i", third], stdout=subprocess.PIPE, text=True).stdout
        if "Boot media 2 (1.44MB Floppy)" not in info or "Load segment 7C0" not in info:
            failures.append("the boot entry of the saved project was not built: %s" % info[-600:])
    if scriptbench:
        for name in (project, booting):
            out = os.path.join(work, "round-" + os.path.basename(name))
            os.makedirs(out)
            done = subprocess.run([scriptbench, name, out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if done.returncode != 0 or "projects identical" not in done.stdout:
                failures.append("scriptbench round trip of %s: %s" % (name, done.stdout[-800:]))
            elif name == booting and "EMULATION=2" not in open(os.path.join(out, "b.CPJ"), "rb").read().decode():
                failures.append("scriptbench lost the boot entry")
    return failures


def main():
    mkdataimage = sys.argv[1]
    for tool in ("osirrox", "7z", "isoinfo"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="awkward-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        build_tree(src)
        before = source_files(src)
        shrink_old = os.path.getsize(os.path.join(src, "shrink.bin"))
        failures = check_isoharness(sys.argv[2], src, before, work) if len(sys.argv) > 2 and sys.argv[2] else []
        failures += check_project_road(mkdataimage, sys.argv[3] if len(sys.argv) > 3 else "", work)

        image = os.path.join(work, "out.iso")
        run = subprocess.Popen([mkdataimage, "--wait-before-build", src, image], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        first = run.stdout.readline()
        if first.strip() != "tree ready":
            print("unexpected first line: %r" % first)
            run.kill()
            return 1
        os.truncate(os.path.join(src, "shrink.bin"), 10000)  # shrinks between the tree and the build
        output, _ = run.communicate("\n", timeout=120)
        print(output)
        # The image is written, and the run fails: the report log names the file whose bytes are not all there.
        shrunk = os.path.join(src, "shrink.bin")
        if run.returncode != 1 or not os.path.isfile(image):
            print("mkdataimage exited %d (expected 1 with the image written)" % run.returncode)
            return 1
        if not any(line.startswith("mkdataimage: report log: ") and shrunk in line for line in output.splitlines()):
            failures.append("the shrunk file is not named by the report log")

        renames = renamed_entries("mkdataimage", output)
        if not any(old.endswith("/Foo.txt") or old.endswith("/foo.txt") for old in renames):
            failures.append("the case-only twins Foo.txt and foo.txt are not listed as renamed")
        if "left out (not a regular file): " + os.path.join(src, "fifo") not in output:
            failures.append("the FIFO is not named as left out")
        if "left out (link to a folder that holds it): " + os.path.join(src, "loopdir", "up") not in output:
            failures.append("the loop is not named as left out")

        extracted = {}
        for tool, command in (("osirrox", ["osirrox", "-joliet", "on", "-indev", image, "-extract", "/"]),
                              ("7z", ["7z", "x", "-y", "-o"])):
            target = os.path.join(work, tool)
            args = command + [target] if tool == "osirrox" else command[:-1] + ["-o" + target, image]
            done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if done.returncode != 0:
                failures.append("%s failed: %s" % (tool, done.stdout[-500:]))
            extracted[tool] = target

        for tool, target in extracted.items():
            if os.path.lexists(os.path.join(target, "fifo")):
                failures.append("%s: the FIFO is on the image" % tool)
        for rel in before:
            source = os.path.join(src, *rel)
            with open(source, "rb") as f:
                data = f.read()
            if rel == ["shrink.bin"]:
                data = data + bytes(shrink_old - len(data))
            on_image = joliet_path(src, rel, renames)
            for tool, target in extracted.items():
                path = resolve(target, on_image)
                try:
                    with open(path, "rb") as f:
                        got = f.read()
                except OSError:
                    failures.append("%s: %s is missing (looked for %s)" % (tool, source, on_image))
                    continue
                if got != data:
                    failures.append("%s: %s differs (%d bytes, %d wanted)" % (tool, source, len(got), len(data)))
        for failure in failures:
            print("FAIL: " + failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
