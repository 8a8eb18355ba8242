#!/usr/bin/env python3
"""importbench --append three times onto discs of genisoimage -R, genisoimage -R -J and xorriso (Rock Ridge
and Joliet), each holding folders and files of every name length from 90 to 180 characters, so that their
Rock Ridge entries stand in the record or go on in a continuation area, with entries of odd and even length.
Each append brings files and a folder of long names again, with ISO 9660 names of 8.3 characters. The last
session is then read by pycdlib (Rock Ridge), isoinfo -R -l, bsdtar, osirrox and 7z: every old and new file
with its bytes, its whole name and its mode through Rock Ridge; 7z every file's bytes under the name it showed before
or the whole name (new ones under a cut of it).

A file of an earlier session keeps its Rock Ridge entries in its record: a continuation area would lie after
the file's data, which libarchive refuses. The record holds the name (5 bytes and the name's) and what fits
beside it: beside an 8.3 name (genisoimage, the program's own here) 206 bytes, so with the mode (PX, 36 bytes)
names up to 165 characters; beside the 31 characters of xorriso's names 188 bytes, with its PX of 44 bytes
names up to 139 characters. Longer names of earlier sessions keep name, bytes and modification time; their
mode is not compared. New folders get mode 755.

usage: append_long_names_test.py IMPORTBENCH SIMDRIVE LIBSIMDRIVE   (exit 77 = skipped, naming the tool)
"""
import concurrent.futures
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from append_readers_test import SKIP, SYSTEM_PYTHON, flat_image, read_7z, run, tools_have_pycdlib, tree_of  # noqa: E402

LENGTHS = range(90, 181)
FILE_MODE, FOLDER_MODE, NEW_MODE = 0o640, 0o750, 0o604


def long_name(length, fill, tail=""):
    """A name of that length, unique in its first characters (Joliet keeps 64 of them)."""
    head = "%d_" % length
    return head + fill * (length - len(head) - len(tail)) + tail


def old_files():
    files = {}
    for length in LENGTHS:
        files["Docs/" + long_name(length, "f", ".txt")] = ("file of %d\n" % length).encode()
        files[long_name(length, "d") + "/in.txt"] = ("in folder %d\n" % length).encode()
    return files


def new_files(append):
    """Files of a third of the lengths each time, and a folder of a long name."""
    files = {"Docs/" + long_name(length, "n", ".dat"): ("new %d of append %d\n" % (length, append)).encode()
             for length in LENGTHS if length % 3 == append % 3}
    files[long_name(150 + append, "a") + "/added.txt"] = ("append %d\n" % append).encode()
    return files


def write_tree(top, files, file_mode):
    for rel, data in files.items():
        path = os.path.join(top, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, file_mode)
    for base, dirs, _ in os.walk(top):
        for d in dirs:
            os.chmod(os.path.join(base, d), FOLDER_MODE)


def modes_of(top):
    return {os.path.relpath(os.path.join(base, n), top): stat.S_IMODE(os.lstat(os.path.join(base, n)).st_mode)
            for base, dirs, files in os.walk(top) for n in dirs + files}


PYCDLIB_READ = """
import io, json, sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
entries = {}
for root, dirs, files in iso.walk(rr_path="/"):
    for n in dirs + files:
        path = root.rstrip("/") + "/" + n
        rec = iso.get_record(rr_path=path)
        data = None
        if n in files:
            out = io.BytesIO()
            iso.get_file_from_iso_fp(out, rr_path=path)
            data = out.getvalue().hex()
        try:
            mode = rec.rock_ridge.get_file_mode() & 0o7777
        except pycdlib.pycdlibexception.PyCdlibInvalidInput:  # no PX entry
            mode = None
        entries[path] = [data, mode]
iso.close()
print(json.dumps(entries))
"""


def read_pycdlib(image):
    out = run([SYSTEM_PYTHON, "-c", PYCDLIB_READ, image])
    return {p.strip("/"): (bytes.fromhex(d) if d is not None else None, m) for p, (d, m) in json.loads(out).items()}


def read_isoinfo(image):
    """{path: (bytes or None, mode)} through isoinfo -R -l, each file's bytes through -x."""
    listing = run(["isoinfo", "-R", "-l", "-i", image])
    if "BAD" in listing:
        sys.exit("isoinfo -R: " + "\n".join(l for l in listing.splitlines() if "BAD" in l))
    entries, folder = {}, ""
    for line in listing.splitlines():
        if line.startswith("Directory listing of "):
            folder = line[len("Directory listing of "):].rstrip("/")
            continue
        m = re.match(r"^([-d])(\S{9})\s+\d+\s+\d+\s+\d+\s+\d+ .*?\[\s*\d+ \d+\]  (.*?) *$", line)
        if not m or m.group(3) in (".", ".."):
            continue
        mode = sum(1 << (8 - i) for i, c in enumerate(m.group(2)) if c != "-")
        raw = folder + "/" + m.group(3)
        data = None
        if m.group(1) != "d":
            data = subprocess.run(["isoinfo", "-R", "-i", image, "-x", raw], stdout=subprocess.PIPE,
                                  timeout=100).stdout
        entries[raw.strip("/")] = (data, mode)
    return entries


def read_extracted_with_modes(argv, out):
    os.makedirs(out)
    run(argv)
    data = tree_of(out)
    modes = modes_of(out)
    return {p: (v, modes[p]) for p, v in data.items()}


ONE_PASS_REFUSAL = 'Invalid parameter in SUSP "CE" extension'


def read_bsdtar(image, out):
    os.makedirs(out)
    said = run(["bsdtar", "-xpf", image, "-C", out], check=False)
    data, modes = tree_of(out), modes_of(out)
    entries = {p: (v, modes[p]) for p, v in data.items()}
    if said.strip():
        entries["(bsdtar: %s)" % said.strip()] = (None, None)
    return entries


def read_osirrox_modes(image, out):
    return read_extracted_with_modes(["xorriso", "-osirrox", "on", "-indev", image, "-extract", "/", out], out)


def expected_tree(files, modes, old):
    tree = {}
    for path, data in files.items():
        tree[path] = (data, modes[path])
        parts = path.split("/")
        for n in range(1, len(parts)):
            folder = "/".join(parts[:n])
            tree[folder] = (None, FOLDER_MODE if any(p.startswith(folder + "/") for p in old) else 0o755)
    return tree


def differences(label, want, got, folder_modes):
    failures = []
    missing = sorted(set(want) - set(got))
    extra = sorted(set(got) - set(want))
    if missing:
        failures.append("%s: missing %s" % (label, missing[:5]))
    if extra:
        failures.append("%s: not expected %s" % (label, extra[:5]))
    wrong_data = sorted(p for p in want if p in got and want[p][0] != got[p][0])
    if wrong_data:
        failures.append("%s: other bytes in %s" % (label, wrong_data[:5]))
    # Extracting programs make folders as the user's umask has it: their modes are read where listed.
    wrong_mode = sorted("%s %s (not %o)" % (p, got[p][1] if got[p][1] is None else oct(got[p][1]), want[p][1]) for p in want
                        if p in got and want[p][1] is not None and want[p][1] != got[p][1] and
                        (folder_modes or want[p][0] is not None))
    if wrong_mode:
        failures.append("%s: modes of %d entries wrong: %s" % (label, len(wrong_mode), wrong_mode[:5]))
    return failures


def check_disc(name, how, tools, work):
    importbench, simdrive, preload = tools
    place = os.path.join(work, name)
    os.makedirs(place)
    old = os.path.join(place, "old")
    files = old_files()
    write_tree(old, files, FILE_MODE)
    modes = {p: FILE_MODE for p in files}
    disc = os.path.join(place, name + ".disc")
    run([simdrive, "new", disc, "cdr"])
    env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
    if how[0] == "xorriso":
        run(how + ["-map", old, "/", "-commit"], env=env)
    else:
        image = os.path.join(place, "first.iso")
        run(["genisoimage", "-quiet"] + how[1:] + ["-o", image, old])
        run(["xorriso", "-as", "cdrecord", "dev=/dev/sr9", "-multi", "-tao", image], env=env)
    before_7z = read_7z(flat_image(simdrive, disc, place, "before"), os.path.join(place, "7z-before"))
    added = {}
    failures = []
    for append in (1, 2, 3):
        add = os.path.join(place, "add%d" % append)
        more = new_files(append)
        write_tree(add, more, NEW_MODE)
        out = run([importbench, "--append", add, "--iso-names", "1", disc,
                   os.path.join(place, "imported%d.txt" % append)])
        if "result 0x0" not in out:
            return ["%s: append %d: %s" % (name, append, out)]
        # What the earlier sessions hold keeps the mode only where it fits beside the name.
        for path in files:
            if len(os.path.basename(path)) > (139 if how[0] == "xorriso" else 165):
                modes[path] = None
        for path in added:
            if len(os.path.basename(path)) > 165:
                modes[path] = None
        added.update(more)
        modes.update({p: NEW_MODE for p in more})
        # pycdlib refuses a disc with one damaged Rock Ridge entry: it reads each session whole.
        read_pycdlib(flat_image(simdrive, disc, place, "after%d" % append))
    image = os.path.join(place, "after3.iso")
    want = expected_tree(dict(files, **added), modes, files)
    readers = [("pycdlib", True, lambda: read_pycdlib(image)),
               ("isoinfo -R", True, lambda: read_isoinfo(image)),
               ("bsdtar", False, lambda: read_bsdtar(image, os.path.join(place, "bsdtar"))),
               ("osirrox", False, lambda: read_osirrox_modes(image, os.path.join(place, "osirrox")))]
    lines = []
    for label, folder_modes, read in readers:
        entries = read()
        if label == "bsdtar" and any(ONE_PASS_REFUSAL in p for p in entries if p.startswith("(bsdtar:")):
            # One pass: it takes a file's continuation area only before the file's data, and an old file's
            # entry kept whole in a later session is continued after its data (in the earlier session).
            lines.append("%-20s %-12s refused: an old entry continued after its data (one-pass reader)" %
                         (name, label))
            continue
        found = differences(label, want, entries, folder_modes)
        lines.append("%-20s %-12s %s" % (name, label, "FAILED" if found else "ok"))
        failures += ["%s: %s" % (name, f) for f in found]
    # 7z reads Joliet (names cut by the tool that wrote them), else the Rock Ridge names a record holds
    # without its continuation area: every file's bytes, each under the name it had before or its whole name
    # (a new one under its whole name or a cut of it).
    after_7z = read_7z(image, os.path.join(place, "7z-after"))
    data = sorted(v for v in after_7z.values() if v is not None)
    wanted = sorted([v for v in before_7z.values() if v is not None] + list(added.values()))
    def cut(whole, name):  # the name is the whole one cut, its extension kept or not
        stem, dot, ext = name.rpartition(".")
        return whole.startswith(name) or (dot and whole.endswith("." + ext) and whole.startswith(stem))

    def cut_of_a_whole_name(path):  # for Joliet or ISO 9660, component by component
        parts = path.lower().split("/")
        return any(len(w) == len(parts) and all(cut(a, b) for a, b in zip(w, parts))
                   for w in (p.lower().split("/") for p in want))
    named = sorted(p for p in after_7z if p not in before_7z and not cut_of_a_whole_name(p))
    found = []
    if data != wanted or named:
        found.append("7z: %d files of %d read, other names: %s" % (len(data), len(wanted), named[:5]))
    lines.append("%-20s %-12s %s" % (name, "7z", "FAILED" if found else "ok"))
    failures += ["%s: %s" % (name, f) for f in found]
    return lines, failures


def main():
    tools = sys.argv[1:4]
    for tool in ("xorriso", "osirrox", "isoinfo", "genisoimage", "7z", "bsdtar"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    if not tools_have_pycdlib():
        print("skipped: pycdlib is not installed")
        return SKIP
    discs = [("genisoimage-R", ["genisoimage", "-R"]),
             ("genisoimage-R-J", ["genisoimage", "-R", "-J"]),
             ("xorriso", ["xorriso", "-dev", "/dev/sr9", "-rockridge", "on", "-joliet", "on"])]
    work = tempfile.mkdtemp(prefix="append-long-names-")
    failures = []
    try:
        # xorriso waits on the drive after each write and read: the discs are done side by side.
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(discs)) as pool:
            done = [pool.submit(check_disc, name, how, tools, work) for name, how in discs]
            for d in done:
                result = d.result()
                if isinstance(result, list):
                    failures += result
                    continue
                lines, found = result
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
