#!/usr/bin/env python3
"""mkdataimage builds a project's El Torito boot entry from what the project names, as outside tools read it:

- a partition (a file holding a FAT file system made by mkfs.fat) named by a TORITO block's PARTITION line
  without an EMULATION line takes the emulation the drive is read as: a 1.44 MB floppy is a floppy entry,
  a FAT16 partition a hard disk behind a generated boot record; the boot image on the disc is the whole
  partition (isoinfo -d, xorriso -report_el_torito, and the bytes where the catalogue points);
- a boot image file or a partition missing when the disc is built stops the build: the run exits 1, the
  build's report log says why (naming an image file), and no image is left.

usage: boot_test.py MKDATAIMAGE   (exit 77 = skipped, naming the tool)
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def with_torito(project, block, out):
    """The saved project with a TORITO block in its [ISO9660] section."""
    with open(project, "rb") as f:
        text = f.read().decode().replace("\r\n", "\n")
    with open(out, "wb") as f:
        f.write(text.replace("\nROOT\n", "\n" + block + "ROOT\n", 1).encode())
    return out


def boot_image(iso, info):
    """The bytes at the boot catalogue's image block, as many as the partition holds."""
    found = re.search(r"Bootoff ([0-9a-fA-F]+)", info)
    return int(found.group(1), 16) * 2048 if found else None


def tool(name):
    """The tool's path, also from the system folders a user's PATH may leave out."""
    return shutil.which(name) or next((p for p in ("/usr/sbin/" + name, "/sbin/" + name) if os.path.exists(p)), None)


def check_partition(mkdataimage, project, work, name, mkfs_args, media, size):
    failures = []
    part = os.path.join(work, name + ".img")
    made = run([tool("mkfs.fat")] + mkfs_args + ["-C", part, str(size // 1024)])
    if made.returncode != 0:
        return ["mkfs.fat %s: %s" % (name, made.stdout)]
    booting = with_torito(project, "TORITO\nPARTITION=%s\n/TORITO\n" % part, os.path.join(work, name + ".CPJ"))
    iso = os.path.join(work, name + ".iso")
    done = run([mkdataimage, booting, iso])
    if done.returncode != 0:
        return ["%s: mkdataimage failed: %s" % (name, done.stdout[-1500:])]
    info = run(["isoinfo", "-d", "-i", iso]).stdout
    if media not in info:
        failures.append("%s: isoinfo does not report %r:\n%s" % (name, media, info[-800:]))
    report = run(["xorriso", "-indev", iso, "-report_el_torito", "plain"]).stdout
    if "El Torito boot img" not in report:
        failures.append("%s: xorriso finds no boot image:\n%s" % (name, report[-800:]))
    offset = boot_image(iso, info)
    with open(part, "rb") as f:
        partition = f.read()
    with open(iso, "rb") as f:
        disc = f.read()
    if offset is None:
        failures.append("%s: no boot image offset in isoinfo's report" % name)
    elif media.startswith("Boot media 4"):
        # The generated boot record (its entry counting the partition's sectors), 31 empty sectors, then the
        # partition (its boot sector patched).
        record = disc[offset:offset + 512]
        start, count = struct.unpack("<II", record[454:462])
        if record[510:512] != b"\x55\xaa" or record[446] != 0x80 or start != 32 or count != size // 512:
            failures.append("%s: the boot record's partition entry is %d, %d" % (name, start, count))
        placed = disc[offset + 16384:offset + 16384 + size]
        if placed[512:] != partition[512:] or len(placed) != size:
            failures.append("%s: the partition is not whole on the disc" % name)
    elif disc[offset:offset + size] != partition:
        failures.append("%s: the boot image on the disc is not the partition" % name)
    return failures


def check_missing(mkdataimage, project, work, name, block, said):
    failures = []
    booting = with_torito(project, block, os.path.join(work, name + ".CPJ"))
    iso = os.path.join(work, name + ".iso")
    done = run([mkdataimage, booting, iso])
    if done.returncode != 1:
        failures.append("%s: exit %d, expected 1:\n%s" % (name, done.returncode, done.stdout[-1500:]))
    for text in said:
        if text not in done.stdout:
            failures.append("%s: %r is not said:\n%s" % (name, text, done.stdout[-1500:]))
    if os.path.exists(iso):
        failures.append("%s: an image was left" % name)
    return failures


def main():
    mkdataimage = sys.argv[1]
    for name in ("mkfs.fat", "isoinfo", "xorriso"):
        if not tool(name):
            print("SKIPPED: %s is not installed" % name)
            return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "src")
        os.makedirs(src)
        with open(os.path.join(src, "a.txt"), "wb") as f:
            f.write(b"first\n")
        project = os.path.join(work, "plain.CPJ")
        done = run([mkdataimage, "--save", project, src, os.path.join(work, "plain.iso")])
        if done.returncode != 0:
            print(done.stdout)
            return 1
        failures += check_partition(mkdataimage, project, work, "floppy", [], "Boot media 2 (1.44MB Floppy)",
                                    1474560)
        failures += check_partition(mkdataimage, project, work, "fat16", ["-F", "16", "-s", "1"],
                                    "Boot media 4 (Hard Disk Emulation)", 8 * 1024 * 1024)
        gone = os.path.join(work, "gone.img")
        failures += check_missing(mkdataimage, project, work, "gone-file", "TORITO\nFILE=%s\n/TORITO\n" % gone,
                                  ["Error opening the boot partition", "The boot image file %s cannot be read" % gone])
        failures += check_missing(mkdataimage, project, work, "gone-partition",
                                  "TORITO\nPARTITION=%s\n/TORITO\n" % os.path.join(work, "gone-part.img"),
                                  ["Error opening the boot partition"])
    for failure in failures:
        print(failure)
    if not failures:
        print("ok: partitions boot as read, missing boot sources stop the build")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
