#!/usr/bin/env python3
"""importbench --append onto discs of xorriso (Rock Ridge and Joliet, Joliet only, plain ISO 9660), of
genisoimage (the same three) and of the program itself (burnbench). Each disc holds case twins (a.txt and
A.TXT), names of several dots, a name of 150 characters and the folders CaseDir and casedir; the append
brings a newer a.txt and a folder Pfolder beside the disc's pfolder. The last session is then read by
osirrox, isoinfo (-R, -J, plain), pycdlib (each tree), 7z and bsdtar, and each reader's view is compared with
its view of the disc before: every old entry still there with its bytes, only a.txt replaced (the twin
A.TXT untouched), and Pfolder a folder of its own beside pfolder. Where a tree keeps no letter case (plain
ISO 9660 names) the new entries meet the old ones by their ISO 9660 names, as that is all such a disc
knows; where the disc holds no entry of the newer file's name (a plain disc of xorriso names the twins A0.TXT
and A1.TXT, the program's own disc has no Rock Ridge and gave the lower-case twin the Joliet name "a 1.txt")
the newer a.txt comes beside the twins, which stay as they were. Through Rock Ridge every name and every byte
is compared with the source folders too.

usage: append_readers_test.py IMPORTBENCH SIMDRIVE LIBSIMDRIVE BURNBENCH   (exit 77 = skipped, naming the tool)
"""
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
# Debian's python3 packages are installed for the system's interpreter, which a python3 first on the PATH
# may not be.
SYSTEM_PYTHON = "/usr/bin/python3"
OLD_TIME = 1577836800  # 1 January 2020: the new a.txt is the newer one

OLD_FILES = {
    "a.txt": b"old a, lower case\n",
    "A.TXT": b"old A, upper case twin\n",
    "archive.tar.gz.part": b"several dots\n",
    "v1.2.3.notes.txt": b"more dots\n",
    "L" * 146 + ".txt": b"a name of 150 characters\n",
    "CaseDir/inside.txt": b"in CaseDir\n",
    "casedir/inside.txt": b"in casedir\n",
    "pfolder/p.txt": b"in pfolder\n",
}
NEW_A = b"the newer a.txt\n"
NEW_IN_PFOLDER = b"in the new Pfolder\n"
ADD_FILES = {"a.txt": NEW_A, "Pfolder/new.txt": NEW_IN_PFOLDER}


def run(argv, env=None, check=True):
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=100)
    out = p.stdout.decode(errors="replace")
    if check and p.returncode != 0:
        sys.exit("%s failed (%d):\n%s" % (" ".join(argv), p.returncode, out))
    return out


def write_tree(top, files, mtime=None):
    for rel, data in files.items():
        path = os.path.join(top, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if mtime:
            os.utime(path, (mtime, mtime))


def tree_of(top):
    """{relative path: bytes, or None for a folder} of a folder on disk."""
    entries = {}
    for base, dirs, files in os.walk(top):
        for d in dirs:
            entries[os.path.relpath(os.path.join(base, d), top)] = None
        for n in files:
            with open(os.path.join(base, n), "rb") as f:
                entries[os.path.relpath(os.path.join(base, n), top)] = f.read()
    return entries


def clean(path):
    """A reader's path without version numbers and the dot ISO 9660 gives names without one."""
    parts = []
    for part in path.strip("/").split("/"):
        part = re.sub(r";\d*$", "", part)
        if len(part) > 1 and part.endswith("."):
            part = part[:-1]
        parts.append(part)
    return "/".join(parts)


def flat_image(simdrive, disc, work, name):
    """The disc's data tracks at their addresses in one file, with the last session's volume descriptors at
    block 16 (as a mounted disc's last session reads), and the last session's start."""
    info = run([simdrive, "info", disc])
    starts = [int(s) for s in re.findall(r"^track \d+: session \d+, mode \d, start (\d+)", info, re.M)]
    prefix = os.path.join(work, name + "-track")
    run([simdrive, "export", disc, prefix])
    image = bytearray()
    for n, start in enumerate(starts, 1):
        with open("%s-%02d.iso" % (prefix, n), "rb") as track:
            data = track.read()
        image.extend(b"\0" * max(0, start * 2048 + len(data) - len(image)))
        image[start * 2048:start * 2048 + len(data)] = data
    last = starts[-1]
    blocks = 1
    while image[(last + 16 + blocks - 1) * 2048] != 255:
        blocks += 1
    image[16 * 2048:(16 + blocks) * 2048] = image[(last + 16) * 2048:(last + 16 + blocks) * 2048]
    path = os.path.join(work, name + ".iso")
    with open(path, "wb") as f:
        f.write(image)
    return path


# Readers: each gives {cleaned path: bytes or None} of one tree.

def read_extracted(argv, out):
    os.makedirs(out)
    run(argv)
    return {clean(p): v for p, v in tree_of(out).items()}


def read_osirrox(image, out):
    return read_extracted(["xorriso", "-osirrox", "on", "-joliet", "on", "-indev", image, "-extract", "/", out], out)


def read_7z(image, out):
    return read_extracted(["7z", "x", "-y", "-o" + out, image], out)


# bsdtar reads a disc in one pass and takes a file's continuation area only before the file's data. An old
# file's entry kept whole in an appended session is continued after its data (that data lies in the earlier
# session), so bsdtar refuses such a disc with this message: its refusal is no fault of the disc.
ONE_PASS_REFUSAL = 'Invalid parameter in SUSP "CE" extension'


def read_bsdtar(image, out):
    """The tree bsdtar extracts, or None where it refuses the disc for an old entry's continuation area."""
    os.makedirs(out)
    p = subprocess.run(["bsdtar", "-xf", image, "-C", out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=100)
    said = p.stdout.decode(errors="replace")
    if p.returncode != 0:
        if ONE_PASS_REFUSAL in said:
            return None
        sys.exit("bsdtar -xf %s failed (%d):\n%s" % (image, p.returncode, said))
    return {clean(p): v for p, v in tree_of(out).items()}


def read_isoinfo(image, option):
    """The tree isoinfo shows with the option ("-R", "-J" or none), each file's bytes through -x."""
    extra = [option] if option else []
    listing = run(["isoinfo", "-l", "-i", image] + extra)
    entries, folder = {}, ""
    for line in listing.splitlines():
        if line.startswith("Directory listing of "):
            folder = line[len("Directory listing of "):].rstrip("/")
            continue
        m = re.match(r"^(\S)\S*\s+\d+\s+\d+\s+\d+\s+\d+ .*?\[\s*\d+ \d+\]  (.*?) *$", line)
        if not m or m.group(2) in (".", ".."):
            continue
        name = m.group(2)
        if option == "-R" and " -> " in name:
            name = name.split(" -> ")[0]
        raw = folder + "/" + name
        if m.group(1) == "d":
            entries[clean(raw)] = None
        else:
            entries[clean(raw)] = subprocess.run(["isoinfo", "-i", image, "-x", raw] + extra,
                                                 stdout=subprocess.PIPE, timeout=100).stdout
    return entries


PYCDLIB_READ = """
import io, json, sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
kind = sys.argv[2] + "_path"
entries = {}
for root, dirs, files in iso.walk(**{kind: "/"}):
    for d in dirs:
        entries[root.rstrip("/") + "/" + d] = None
    for n in files:
        path = root.rstrip("/") + "/" + n
        data = io.BytesIO()
        iso.get_file_from_iso_fp(data, **{kind: path})
        entries[path] = data.getvalue().hex()
iso.close()
print(json.dumps(entries))
"""


def read_pycdlib(image, tree):
    out = run([SYSTEM_PYTHON, "-c", PYCDLIB_READ, image, tree])
    return {clean(p): (bytes.fromhex(v) if v is not None else None) for p, v in json.loads(out).items()}


def trees_of(image):
    info = run(["isoinfo", "-d", "-i", image])
    return "Rock Ridge signatures" in info, "Joliet with UCS level" in info


def readers(rr, joliet, have_pycdlib):
    """(label, tree kind, function of (image, scratch folder)) for every reader of a disc of these trees."""
    best = "rr" if rr else "joliet" if joliet else "iso"
    found = [("osirrox", best, read_osirrox),
             ("isoinfo -R", "rr" if rr else "iso", lambda i, o: read_isoinfo(i, "-R")),
             ("isoinfo", "iso", lambda i, o: read_isoinfo(i, "")),
             ("7z", "joliet" if joliet else "iso", read_7z),
             ("bsdtar", best, read_bsdtar)]
    if joliet:
        found.append(("isoinfo -J", "joliet", lambda i, o: read_isoinfo(i, "-J")))
    if have_pycdlib:
        for tree, present in (("rr", rr), ("joliet", joliet), ("iso", True)):
            if present:
                found.append(("pycdlib " + tree, tree, lambda i, o, t=tree: read_pycdlib(i, t)))
    return found


def tree_of_files(files):
    """{path: bytes or None} of the files and the folders holding them."""
    tree = dict(files)
    for path in files:
        parts = path.split("/")
        for n in range(1, len(parts)):
            tree["/".join(parts[:n])] = None
    return tree


def compare(label, kind, before, after):
    """What is wrong with the reader's view of the disc after the append, against its view before."""
    failures = []
    missing = sorted(set(before) - set(after))
    if missing:
        failures.append("old entries gone: %s" % missing)
    changed = sorted(p for p in before if p in after and before[p] != after[p])
    added = sorted(set(after) - set(before))
    twins = (OLD_FILES["a.txt"], OLD_FILES["A.TXT"])
    new_a = [p for p in added if after[p] == NEW_A]
    if before.get("a.txt") == OLD_FILES["a.txt"]:
        # The tree kept the name: the newer a.txt replaces that entry and no other.
        if changed != ["a.txt"] or after["a.txt"] != NEW_A or new_a:
            failures.append("changed %s, added %s: a.txt was to be replaced by the newer one" % (changed, new_a))
    elif len(changed) == 1 and not new_a:
        # ISO 9660 names alone: the entry of the newer file's ISO 9660 name, one of the twins, is replaced.
        if kind != "iso" or after[changed[0]] != NEW_A or before[changed[0]] not in twins:
            failures.append("changed: %s" % changed)
    elif changed or len(new_a) != 1:
        # The disc holds no entry of the newer file's name: it comes beside the twins.
        failures.append("changed %s, added %s: the newer a.txt was to come beside the twins" % (changed, new_a))
    added = [p for p in added if p not in new_a]
    folders = [p for p in added if after[p] is None]
    files = [p for p in added if after[p] is not None]
    if len(folders) == 1 and [f.lower() for f in files] == [folders[0].lower() + "/new.txt"] and \
            after[files[0]] == NEW_IN_PFOLDER:
        if kind == "rr" and folders != ["Pfolder"]:
            failures.append("the new folder is %s in Rock Ridge" % folders[0])
    elif kind == "iso" and not folders and len(files) == 1 and after[files[0]] == NEW_IN_PFOLDER and \
            before.get(files[0].rsplit("/", 1)[0], b"") is None and "pfolder" not in before:
        pass  # ISO 9660 names alone: the new folder is the one of its ISO 9660 name
    else:
        failures.append("added: %s (a folder Pfolder holding new.txt beside pfolder)" % added)
    if kind == "rr":
        if before != tree_of_files(OLD_FILES):
            failures.append("before the append, unlike the source: %s" %
                            sorted(set(before) ^ set(tree_of_files(OLD_FILES))))
        want = tree_of_files(dict(OLD_FILES, **ADD_FILES))
        if after != want:
            failures.append("unlike the sources: only read %s, only wanted %s" %
                            (sorted(set(after) - set(want)), sorted(set(want) - set(after))))
    return ["%s (%s): %s" % (label, kind, f) for f in failures]


def append_to(name, disc, tools, work):
    importbench, simdrive, preload, _ = tools
    before_image = flat_image(simdrive, disc, work, name + "-before")
    rr, joliet = trees_of(before_image)
    add = os.path.join(work, name + "-add")
    write_tree(add, ADD_FILES)
    out = run([importbench, "--append", add, disc, os.path.join(work, name + "-imported.txt")])
    if "result 0x0" not in out:
        sys.exit("%s: importbench --append: %s" % (name, out))
    after_image = flat_image(simdrive, disc, work, name + "-after")
    failures, lines = [], []
    for label, kind, read in readers(rr, joliet, tools_have_pycdlib()):
        tag = re.sub(r"\W+", "-", label)
        before = read(before_image, os.path.join(work, name + "-before-" + tag))
        after = read(after_image, os.path.join(work, name + "-after-" + tag))
        if before is None:
            failures.append("%s: %s refuses the disc as its first writer made it" % (name, label))
            continue
        if after is None:
            lines.append("%-22s %-14s %-7s refused: an old entry continued after its data (one-pass reader)" %
                         (name, label, kind))
            continue
        found = compare(label, kind, before, after)
        lines.append("%-22s %-14s %-7s %s: %d entries before, %d after" %
                     (name, label, kind, "FAILED" if found else "ok", len(before), len(after)))
        failures += ["%s: %s" % (name, f) for f in found]
    # The drive's road: osirrox reads the disc's last session through the simulated recorder.
    env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
    extracted = os.path.join(work, name + "-drive")
    run(["osirrox", "-joliet", "on", "-indev", "/dev/sr9", "-extract", "/", extracted], env=env)
    drive = {clean(p): v for p, v in tree_of(extracted).items()}
    if drive != read_osirrox(after_image, os.path.join(work, name + "-again")):
        failures.append("%s: osirrox reads the drive otherwise than the image" % name)
    return lines, failures


_PYCDLIB = []


def tools_have_pycdlib():
    if not _PYCDLIB:
        _PYCDLIB.append(os.access(SYSTEM_PYTHON, os.X_OK) and subprocess.run(
            [SYSTEM_PYTHON, "-c", "import pycdlib"], capture_output=True).returncode == 0)
    return _PYCDLIB[0]


def main():
    tools = sys.argv[1:5]
    importbench, simdrive, preload, burnbench = tools
    for tool in ("xorriso", "osirrox", "isoinfo", "genisoimage", "7z", "bsdtar"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    if not tools_have_pycdlib():
        print("skipped: pycdlib is not installed")
        return SKIP
    work = tempfile.mkdtemp(prefix="append-readers-")
    failures = []
    try:
        old = os.path.join(work, "old")
        write_tree(old, OLD_FILES, OLD_TIME)
        discs = []
        for rr, joliet in (("on", "on"), ("off", "on"), ("off", "off")):
            discs.append(("xorriso" + (" -R" if rr == "on" else "") + (" -J" if joliet == "on" else ""),
                          ["xorriso", "-dev", "/dev/sr9", "-rockridge", rr, "-joliet", joliet, "-map", old, "/",
                           "-commit"]))
        for options in (["-R", "-J"], ["-J"], []):
            discs.append(("genisoimage " + " ".join(options), options))
        discs.append(("own", None))

        def make_disc(label, how):
            name = re.sub(r"\W+", "-", label).strip("-")
            place = os.path.join(work, name)  # each disc in a folder of its own, with importbench's settings
            os.makedirs(place)
            disc = os.path.join(place, name + ".disc")
            run([simdrive, "new", disc, "cdr"])
            env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
            if label.startswith("xorriso"):
                run(how, env=env)
            elif label.startswith("genisoimage"):
                image = os.path.join(place, name + "-first.iso")
                run(["genisoimage", "-quiet"] + how + ["-o", image, old])
                # The image as the first session of a disc left open, as a recording program writes it.
                run(["xorriso", "-as", "cdrecord", "dev=/dev/sr9", "-multi", "-tao", image], env=env)
            else:
                out = run([burnbench, "--tao", "--close", "session", disc, old])
                if "result 0x0" not in out:
                    sys.exit("burnbench: " + out)
            return disc

        def make_and_append(label, how):
            disc = make_disc(label, how)
            return append_to(label, disc, tools, os.path.dirname(disc))

        # xorriso waits on the drive after each write and read: the discs are done side by side.
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(discs)) as pool:
            done = [pool.submit(make_and_append, label, how) for label, how in discs]
            for d in done:
                lines, found = d.result()
                print("\n".join(lines))
                failures += found
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("\n".join(failures))
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
