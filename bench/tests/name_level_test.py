#!/usr/bin/env python3
"""At the ISO 9660 (8+3) and MS-DOS name levels every ISO 9660 name mkdataimage writes is 8+3:

- folders of nine to thirteen characters (ABCDEFGHI, NINE_9CHR, ABCDEFGHIJKLM) and files whose base is
  longer than eight, in a project whose NAMES line chooses the level, get names of at most eight characters
  before the dot and three after it (no dot in a folder's name at ISO 9660 (8+3)), each unique in its folder;
- names of several dots (A.B.C, x.tar.gz, dots...txt, the folder FOLD.ER.X) keep one dot at most;
- isovfy finds no error, pycdlib reads every name alike, and every file extracts byte-identical through Joliet
  with 7z (skipped, naming the tool, when pycdlib or 7z is missing; the other checks still fail it).

usage: name_level_test.py MKDATAIMAGE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FOLDERS = ["ABCDEFGHI", "NINE_9CHR", "ABCDEFGHIJKLM", "ABCDEFGH", "abcdefghijkl", "ABCDEFGH.ABC", "FOLD.ER.X"]
FILES = ["LONGFILENAME.TXT", "ABCDEFGHIJKL", "short.txt", "A.B.C", "x.tar.gz", "dots...txt"]


def make_tree(src):
    expected = {}
    for folder in FOLDERS:
        os.makedirs(os.path.join(src, folder, "INNERFOLDER"))
        for name in FILES:
            for rel in (os.path.join(folder, name), os.path.join(folder, "INNERFOLDER", name)):
                data = (rel + "\n").encode() * 3
                with open(os.path.join(src, rel), "wb") as f:
                    f.write(data)
                expected[rel] = data
    return expected


def iso_names(image):
    """(folder path, name, is folder) of every ISO 9660 record but . and .."""
    listing = subprocess.run(["isoinfo", "-l", "-i", image], capture_output=True, text=True, check=True).stdout
    names, folder = [], None
    for line in listing.splitlines():
        m = re.match(r"Directory listing of (.*)$", line)
        if m:
            folder = m.group(1)
            continue
        m = re.match(r"([d-])\S+\s.*\]\s+(\S+)\s*$", line)
        if m and m.group(2) not in (".", ".."):
            names.append((folder, m.group(2), m.group(1) == "d"))
    return names


def breaks_level(name, is_folder, level):
    name = name.split(";")[0]
    if is_folder and level == "ISOL1":
        return len(name) > 8 or "." in name
    base, dot, ext = name.partition(".")
    return len(base) > 8 or len(ext) > 3 or "." in ext or (is_folder and dot and not ext)


# Debian's python3 packages are installed for the system's interpreter, which a python3 first on the PATH
# may not be.
SYSTEM_PYTHON = "/usr/bin/python3"
PYCDLIB_WALK = """
import sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for root, dirs, files in iso.walk(iso_path="/"):
    for d in dirs:
        print("d", root.rstrip("/") + "/" + d)
    for f in files:
        print("f", root.rstrip("/") + "/" + f)
iso.close()
"""


def have_pycdlib():
    return os.access(SYSTEM_PYTHON, os.X_OK) and subprocess.run(
        [SYSTEM_PYTHON, "-c", "import pycdlib"], capture_output=True).returncode == 0


def check_pycdlib(image, level):
    walk = subprocess.run([SYSTEM_PYTHON, "-c", PYCDLIB_WALK, image], capture_output=True, text=True)
    if walk.returncode != 0:
        return ["pycdlib cannot read the image: " + walk.stderr[-400:]]
    failures = []
    for line in walk.stdout.splitlines():
        kind, path = line.split(" ", 1)
        if breaks_level(path.rsplit("/", 1)[1], kind == "d", level):
            failures.append("pycdlib: %s is not 8+3" % path)
    return failures


def check_extraction(image, expected, work):
    out = os.path.join(work, "x")
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run(["7z", "x", "-y", "-o" + out, image], capture_output=True, check=True)
    failures = []
    for rel, data in expected.items():
        path = os.path.join(out, rel)
        if not os.path.isfile(path) or open(path, "rb").read() != data:
            failures.append("7z: %s not extracted as it was" % rel)
    return failures


def main():
    mkdataimage = sys.argv[1]
    for tool in ("isoinfo", "isovfy"):
        if not shutil.which(tool):
            print("skipped: %s is missing" % tool)
            return 77
    missing = [name for name, there in (("pycdlib", have_pycdlib()), ("7z", shutil.which("7z"))) if not there]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "src")
        expected = make_tree(src)
        saved = os.path.join(work, "saved.CPJ")
        done = subprocess.run([mkdataimage, "--save", saved, src, os.path.join(work, "saved.iso")],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print("FAIL: saving the project: " + done.stdout[-800:] + done.stderr[-800:])
            return 1
        text = open(saved, encoding="utf-8").read()
        for level in ("ISOL1", "MSDOS"):
            project = os.path.join(work, level + ".CPJ")
            with open(project, "w", encoding="utf-8") as f:
                f.write(re.sub(r"\nNAMES \w+\n", "\nNAMES %s\n" % level, text))
            image = os.path.join(work, level + ".iso")
            done = subprocess.run([mkdataimage, project, image], capture_output=True, text=True)
            if done.returncode != 0:
                failures.append("%s: exit %d: %s" % (level, done.returncode, done.stdout[-800:]))
                continue
            seen = set()
            for folder, name, is_folder in iso_names(image):
                if breaks_level(name, is_folder, level):
                    failures.append("%s: %s%s is not 8+3" % (level, folder, name))
                key = (folder, name.split(";")[0])
                if key in seen:
                    failures.append("%s: %s%s twice" % (level, folder, name))
                seen.add(key)
            vfy = subprocess.run(["isovfy", "-i", image], capture_output=True, text=True)
            if "No errors found" not in vfy.stdout:
                failures.append("%s: isovfy: %s" % (level, vfy.stdout[-800:]))
            if "pycdlib" not in missing:
                failures += ["%s: %s" % (level, f) for f in check_pycdlib(image, level)]
            if "7z" not in missing:
                failures += ["%s: %s" % (level, f) for f in check_extraction(image, expected, work)]
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    if missing:
        print("skipped: %s missing" % ", ".join(missing))
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
