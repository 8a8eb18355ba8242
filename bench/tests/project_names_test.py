#!/usr/bin/env python3
"""Names of every kind Linux allows, through a saved project: `mkdataimage --save` on a tree whose names
hold UTF-8, bytes that are not UTF-8 (a name kept as it is on disk), control characters and every byte but
'/' and NUL; then `mkdataimage PROJECT.CPJ` builds the same image from the project: every source found, the
same Joliet names and file bytes as the first image (xorriso). A project written on Windows in code page
1252 still reads: its names are found as the UTF-8 names they are.

usage: project_names_test.py MKDATAIMAGE   (exit 77 = skipped, naming the tool)
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def build_tree(src):
    names = [b"caf\xc3\xa9.txt", "\u65e5\u672c.txt".encode(), b"caf\xe9.bin", b"tab\there", b"line\nbreak",
             b"per%41cent", bytes(range(1, 128)).replace(b"/", b""), bytes(range(128, 256))]
    for i, name in enumerate(names):
        folder = os.path.join(src.encode(), b"dir\xff" if i % 2 else b"d\xc3\xbcr")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"%d:" % i + name)
    return len(names)


def image_files(image):
    """Joliet path -> bytes of every file on the image, through xorriso."""
    listing = subprocess.run(["xorriso", "-abort_on", "NEVER", "-indev", image,
                              "-find", "/", "-type", "f", "-exec", "report_lba", "--"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    files = {}
    with open(image, "rb") as f:
        for line in listing.split(b"\n"):
            if not line.startswith(b"File data lba:"):
                continue
            fields = line.split(b",", 4)
            lba, blocks, size = int(fields[1]), int(fields[2]), int(fields[3])
            path = shlex.split(fields[4].strip().decode("utf-8", "surrogateescape"))[0]
            path = path.encode("utf-8", "surrogateescape")
            f.seek(lba * 2048)
            files[path] = f.read(size)
    return files


def run(args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def main():
    mkdataimage = sys.argv[1]
    if shutil.which("xorriso") is None:
        print("SKIP: xorriso is not installed")
        return SKIP
    work = tempfile.mkdtemp(prefix="names-")
    failures = []
    try:
        src = os.path.join(work, "t")
        count = build_tree(src)
        project, first, second = (os.path.join(work, n) for n in ("p.CPJ", "a.iso", "b.iso"))
        code, out = run([mkdataimage, "--save", project, src, first])
        if code != 0:
            print(out)
            return 1
        code, out = run([mkdataimage, project, second])
        if code != 0 or "not found" in out:
            failures.append("the saved project does not build (%d): %s" % (code, out[-1500:]))
        built, rebuilt = image_files(first), image_files(second) if code == 0 else {}
        if len(built) != count:
            failures.append("the folder's image holds %d files, not %d" % (len(built), count))
        if rebuilt != built:
            failures.append("the project's image differs: %s" % sorted(set(built.items()) ^ set(rebuilt.items())))

        # A project written on Windows: its names in code page 1252, no mark; "café.txt" is found.
        windows = os.path.join(work, "windows.CPJ")
        with open(windows, "wb") as f:
            f.write(b"[Tessaro Project]\r\nDescription=Caf\xe9\r\nJob1=ISO9660 0\r\n\r\n[ISO9660]\r\n"
                    b"NAMES WINNT\r\n\r\nROOT\r\nFILE \"Caf\xe9.txt\" \"" + src.encode() +
                    b"/d\xfcr/caf\xe9.txt\" /ISO \"CAFE.TXT\"\r\n")
        third = os.path.join(work, "c.iso")
        code, out = run([mkdataimage, windows, third])
        if code != 0:
            failures.append("the code page project does not build (%d): %s" % (code, out[-800:]))
        elif image_files(third) != {b"/Caf\xc3\xa9.txt": b"0:caf\xc3\xa9.txt"}:
            failures.append("the code page project's image holds %s" % image_files(third))
        for failure in failures:
            print("FAIL: " + failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
