#!/usr/bin/env python3
"""Walks the tour, below short folder names that repeat their parents', on a small folder with nested folders,
long and non-ASCII names, empty files and a file of a few MiB: a new data disc, the folder dropped from the
source browser and labelled, save, new and open, the disc image, the recording onto the simulated CD-R (test
write, write, finalized, the track file kept), Disc Info, Verify, a first session on the simulated DVD-R left
open for more, and a second session after Import Session with one more file. Then outside tools check what it
made: the image's data track, TRACK01.ISO and the exported CD-R's track pass isoinfo, isovfy and osirrox with
every file byte-identical, the CD-R is finalized, and the DVD-R's last session holds the old files and the new
one byte-identical.

usage: guitour_test.py GUITOUR   (exit 77 = skipped, naming the tool)"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

JOLIET_MAX = 64

# The tour's folders lie below short names that repeat their parents', as in a clone below the temporary
# folder: the file dialogs' name completion and choice of typed folders once kept the tour from going on
# there.
NESTED = ("tmp", "a", "b", "tmp", "a", "b")


def make_tree(root):
    os.makedirs(os.path.join(root, "Fotos", "Sommer 2024", "tief", "tiefer"))
    os.makedirs(os.path.join(root, "leer"))
    with open(os.path.join(root, "Fotos", "Sommer 2024", "Übersicht — café.txt"), "w", encoding="utf-8") as f:
        f.write("Grüße\n")
    long_name = "a very long file name that goes well past the ISO 9660 limits of the short names.txt"
    with open(os.path.join(root, long_name), "w") as f:
        f.write("long\n")
    open(os.path.join(root, "Fotos", "empty.dat"), "w").close()
    open(os.path.join(root, "Fotos", "Sommer 2024", "tief", "tiefer", "also empty"), "w").close()
    with open(os.path.join(root, "big.bin"), "wb") as f:
        f.write(bytes((i * 7 + i // 4096) & 0xFF for i in range(3 * 1024 * 1024 + 517)))


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def problems_of_track(track, src, work, name):
    """What is wrong with an ISO 9660 track (empty when nothing)."""
    found = []
    info = subprocess.run(["isoinfo", "-d", "-i", track], capture_output=True, text=True)
    if info.returncode != 0 or "Volume id: TOUR" not in info.stdout:
        found.append("%s: isoinfo does not show the volume TOUR:\n%s%s" % (name, info.stdout, info.stderr))
    vfy = subprocess.run(["isovfy", track], capture_output=True, text=True)
    if vfy.returncode != 0 or "No errors found" not in vfy.stdout + vfy.stderr:
        found.append("%s: isovfy:\n%s%s" % (name, vfy.stdout[-2000:], vfy.stderr[-2000:]))
    target = os.path.join(work, name + "-files")
    run = subprocess.run(["osirrox", "-joliet", "on", "-indev", track, "-extract", "/", target],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return found + ["%s: osirrox failed:\n%s" % (name, run.stderr[-2000:])]
    for folder, _, files in os.walk(src):
        rel = os.path.relpath(folder, src)
        on_disc = os.path.join(target, os.path.basename(src), rel)
        if not os.path.isdir(on_disc):
            found.append("%s: folder %s missing" % (name, rel))
            continue
        for file in files:
            path = os.path.join(on_disc, file)
            if len(file) > JOLIET_MAX:  # its Joliet name was shortened when it was added
                shortened = [n for n in os.listdir(on_disc) if len(n) <= JOLIET_MAX and file.startswith(n[:40])]
                path = os.path.join(on_disc, shortened[0]) if shortened else path
            if not os.path.isfile(path):
                found.append("%s: %s missing" % (name, os.path.join(rel, file)))
            elif digest(path) != digest(os.path.join(folder, file)):
                found.append("%s: %s differs" % (name, os.path.join(rel, file)))
    return found


def problems_of_dvd(bench, disc, info, src, work):
    """The DVD-R's data tracks at their addresses in one sparse file; its last session read by osirrox holds
    the first session's files and the added one (empty when all is well)."""
    starts = [int(s) for s in re.findall(r"^track \d+: session \d+, mode \d, start (\d+)", info, re.M)]
    prefix = os.path.join(work, "dvdr")
    subprocess.run([os.path.join(bench, "simdrive"), "export", disc, prefix], capture_output=True, check=True)
    flat = os.path.join(work, "dvdr-flat.iso")
    with open(flat, "wb") as f:
        for n, start in enumerate(starts, 1):
            with open("%s-%02d.iso" % (prefix, n), "rb") as track:
                f.seek(start * 2048)
                f.write(track.read())
    target = os.path.join(work, "dvdr-files")
    run = subprocess.run(["osirrox", "-joliet", "on", "-indev", flat, "-load", "sbsector", str(starts[-1]),
                          "-extract", "/", target], capture_output=True, text=True)
    if run.returncode != 0:
        return ["DVD-R: osirrox failed on the last session:\n" + run.stderr[-2000:]]
    found = []
    for folder, _, files in os.walk(src):
        for file in files:
            if len(file) > JOLIET_MAX:
                continue  # its shortened name is checked on the CD-R
            rel = os.path.relpath(os.path.join(folder, file), src)
            path = os.path.join(target, os.path.basename(src), rel)
            if not os.path.isfile(path) or digest(path) != digest(os.path.join(folder, file)):
                found.append("DVD-R: %s missing or different in the last session" % rel)
    added = os.path.join(target, "Nachtrag", "notiz.txt")
    if not os.path.isfile(added) or open(added, "rb").read() != b"zweite Sitzung\n":
        found.append("DVD-R: the second session's new file is missing or different: %s" % sorted(os.listdir(target)))
    return found


def main():
    guitour = sys.argv[1]
    bench = os.path.dirname(guitour)
    for tool in ("isoinfo", "isovfy", "osirrox"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed" % tool)
            return SKIP
    # Beside the test rather than in a crowded /tmp: the tour opens every folder on the way in the browser.
    work = tempfile.mkdtemp(prefix="guitour-", dir=os.getcwd())
    try:
        nested = os.path.join(work, *NESTED)
        src = os.path.join(nested, "Tour Folder")
        make_tree(src)
        out = os.path.join(nested, "out")
        env = dict(os.environ, TOUR_SRC=src, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([guitour, out], env=env, timeout=180, capture_output=True,
                             text=True)
        sys.stdout.write(run.stdout)
        if run.returncode != 0:
            sys.stderr.write(run.stderr[-4000:])
            print("the tour failed")
            return 1
        problems = []
        image_track = os.path.join(work, "image-01.iso")
        got = subprocess.run([os.path.join(bench, "q9dtrack"), os.path.join(out, "tour.q9d"), "1", image_track],
                             capture_output=True, text=True)
        if got.returncode != 0:
            problems.append("tour.q9d: no data track: " + got.stderr)
        exported = os.path.join(work, "cdr")
        subprocess.run([os.path.join(bench, "simdrive"), "export", os.path.join(out, "cdr.disc"), exported],
                       capture_output=True, check=True)
        disc = subprocess.run([os.path.join(bench, "simdrive"), "info", os.path.join(out, "cdr.disc")],
                              capture_output=True, text=True).stdout
        if "status: closed" not in disc or "tracks: 1" not in disc:
            problems.append("the CD-R is not finalized with one track:\n" + disc)
        dvd = subprocess.run([os.path.join(bench, "simdrive"), "info", os.path.join(out, "dvdr.disc")],
                             capture_output=True, text=True).stdout
        if "status: appendable" not in dvd or "sessions: 2" not in dvd:
            problems.append("the DVD-R does not hold two sessions open for more:\n" + dvd)
        else:
            problems += problems_of_dvd(bench, os.path.join(out, "dvdr.disc"), dvd, src, work)
        tracks = [("tour.q9d", image_track), ("TRACK01.ISO", os.path.join(out, "TRACK01.ISO")),
                  ("CD-R", exported + "-01.iso")]
        for name, track in tracks:
            if os.path.exists(track):
                problems += problems_of_track(track, src, work, name.replace("/", "_"))
            else:
                problems.append("%s: missing" % name)
        # One track everywhere: the image's data track is the start of the kept file and of the disc's track
        # (which carry the run-out blocks of a track written at once).
        if os.path.exists(image_track):
            with open(image_track, "rb") as f:
                data = f.read()
            for name, track in tracks[1:]:
                if os.path.exists(track):
                    with open(track, "rb") as f:
                        if f.read(len(data)) != data:
                            problems.append("%s holds another track than tour.q9d" % name)
        for p in problems:
            print(p)
        return 1 if problems else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
