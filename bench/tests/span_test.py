#!/usr/bin/env python3
"""spanbench spreads a folder over small discs; every disc image reads back with osirrox and carries its
"_n" label (blkid, the Joliet label a mounted disc reports); restorebench, over the extracted discs as
folders named by their labels, gives back every file byte-identical, a split file under the name the set
recorded (not its shorter name on the discs), also one holding ':', '\\' or a tab (as "_" in the proposal). With one disc's part damaged the
restore ends with "Copy aborted." and leaves no file under the split file's name. With BURNBENCH and
SIMDRIVE the same folder is also recorded disc by disc onto simulated recorders through the write
pipeline (a new disc asked for each disc of the set); the exported discs restore byte-identical as well.

usage: span_test.py SPANBENCH RESTOREBENCH [BURNBENCH SIMDRIVE]   (exit 77 = skipped, naming the tool)
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def restored_name(rel):
    """Where the restore puts a file: under the name the Save As dialog proposes, control characters as "_"."""
    return "".join("_" if ord(c) < 0x20 or c == "\x7f" else c for c in rel)


def restores(restorebench, target, discs, src, sizes):
    run = subprocess.run([restorebench, target] + discs, capture_output=True, text=True)
    print(run.stdout, run.stderr)
    if run.returncode != 0 or "Restore complete." not in run.stdout:
        print("restorebench failed")
        return False
    for rel in sizes:
        restored = os.path.join(target, restored_name(rel))
        if not os.path.exists(restored) or not filecmp.cmp(os.path.join(src, rel), restored, shallow=False):
            print("%r differs after the restore" % rel)
            return False
    return True


def recorded(burnbench, simdrive, work, src, sizes, restorebench, blkid, mb):
    """The set recorded disc by disc onto simulated CD-Rs, each exported and restored."""
    rec = os.path.join(work, "rec")
    os.makedirs(rec)
    disc = os.path.join(rec, "disc.sim")
    subprocess.run([simdrive, "new", disc, "cdr"], check=True, capture_output=True)
    run = subprocess.run([burnbench, "--span", mb, disc, src], capture_output=True, text=True)
    print(run.stdout, run.stderr)
    asked = run.stdout.count("asked for the next disc")
    if run.returncode != 0 or asked < 2:
        print("burnbench did not record the set disc by disc")
        return False
    folders = []
    for n in range(1, asked + 2):
        path = disc if n == 1 else "%s.%d" % (disc, n)
        out = os.path.join(rec, "export%d" % n)
        subprocess.run([simdrive, "export", path, out], check=True, capture_output=True)
        image = out + "-01.iso"
        label = subprocess.run([blkid, "-p", "-o", "value", "-s", "LABEL", image], capture_output=True,
                               text=True).stdout.strip()
        if not label.endswith("_%d" % n):
            print("recorded disc %d has the label %r" % (n, label))
            return False
        folder = os.path.join(rec, "discs", label)
        os.makedirs(folder)
        subprocess.run(["osirrox", "-indev", image, "-extract", "/", folder], check=True, capture_output=True)
        subprocess.run(["chmod", "-R", "u+w", folder])
        folders.append(folder)
    return restores(restorebench, os.path.join(rec, "restored"), folders, src, sizes)


def disc_mb(spanbench):
    """16 MB discs, plus the room the restore program carried on every disc takes beyond a release build's
    (a sanitizer build's program is some ten times larger)."""
    program = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(spanbench))), "bin", "layerlap")
    extra = os.path.getsize(program) // 1_000_000 if os.path.exists(program) else 0
    return str(16 + extra)


def main():
    spanbench, restorebench = sys.argv[1], sys.argv[2]
    for tool in ("osirrox", "blkid"):
        if not shutil.which(tool) and not os.path.exists("/sbin/" + tool):
            print("SKIPPED: %s is not installed" % tool)
            return SKIP
    blkid = shutil.which("blkid") or "/sbin/blkid"
    work = tempfile.mkdtemp(prefix="spantest")
    try:
        src = os.path.join(work, "src")
        os.makedirs(os.path.join(src, "deep", "er"))
        # The long name with a ';' is cut and changed on the discs (Joliet); its parts are joined under the
        # name the info file records, as the restore window proposes it.
        sizes = {"big.bin": 12_000_000, "deep/mid.bin": 5_000_000, "deep/er/small.txt": 4000,
                 "Quarterly figures; a draft for the board meeting in the second half of the year.bin": 7_500_000}
        # Names Linux allows that Joliet does not take as they are, on files larger than a disc (so split):
        # the set records them as they are, and they are restored under them (a tab as "_").
        larger = (int(disc_mb(spanbench)) + 1) * 1_000_000
        sizes.update({"meeting 2026-12-16 10:30.bin": larger, "back\\slash\tand tab.bin": larger})
        for rel, size in sizes.items():
            with open(os.path.join(src, rel), "wb") as f:
                block = os.urandom(65536)
                for k in range(size // 65536):
                    f.write(k.to_bytes(8, "little") + block[8:])  # no two blocks alike
                f.write(os.urandom(size % 65536))
        out = os.path.join(work, "out")
        run = subprocess.run([spanbench, src, disc_mb(spanbench), out], capture_output=True, text=True)
        print(run.stdout, run.stderr)
        if run.returncode != 0:
            print("spanbench failed")
            return 1
        images = sorted(n for n in os.listdir(out) if n.startswith("DISC_"))
        if len(images) < 3:
            print("expected at least three discs, got", images)
            return 1
        discs = []
        for n in range(1, len(images) + 1):
            image = os.path.join(out, "DISC_%d.iso" % n)
            label = subprocess.run([blkid, "-p", "-o", "value", "-s", "LABEL", image], capture_output=True,
                                   text=True).stdout.strip()
            if not label.endswith("_%d" % n):
                print("disc %d has the label %r" % (n, label))
                return 1
            folder = os.path.join(work, "discs", label)
            os.makedirs(folder)
            x = subprocess.run(["osirrox", "-indev", image, "-extract", "/", folder], capture_output=True, text=True)
            if x.returncode != 0:
                print(x.stdout, x.stderr)
                return 1
            subprocess.run(["chmod", "-R", "u+w", folder])
            for name in ("$LYRLAP$.INF",):
                if not os.path.exists(os.path.join(folder, name)):
                    print("disc %d lacks %s" % (n, name))
                    return 1
            discs.append(folder)
        if not restores(restorebench, os.path.join(work, "restored"), discs, src, sizes):
            return 1
        # The recorded set needs the discs' own size; with a restore program of sanitizer size it is left to
        # the release build.
        if len(sys.argv) > 4 and disc_mb(spanbench) != "16":
            print("recording the set disc by disc: left out, the restore program is too large here")
        elif len(sys.argv) > 4 and not recorded(sys.argv[3], sys.argv[4], work, src, sizes, restorebench, blkid,
                                             disc_mb(spanbench)):
            return 1

        # A damaged part: the split file is refused and nothing stands under its name.
        # Which disc holds a part depends on the discs' size and on what lies before it: the first part found.
        parts = [os.path.join(d, "big.bin") for d in discs if os.path.exists(os.path.join(d, "big.bin"))]
        if not parts:
            print("no disc holds a part of big.bin")
            return 1
        with open(parts[0], "r+b") as f:
            f.truncate(1000)
        again = os.path.join(work, "again")
        run = subprocess.run([restorebench, again] + discs, capture_output=True, text=True)
        if run.returncode == 0 or "Copy aborted." not in run.stdout or os.path.exists(os.path.join(again, "big.bin")):
            print("a damaged part was not refused:", run.stdout, run.stderr)
            return 1
        leftovers = [n for n in os.listdir(again) if n.startswith("big.bin")]
        if leftovers:
            print("half-joined files left:", leftovers)
            return 1
        print("ok: %d discs restored byte-identical" % len(discs))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
