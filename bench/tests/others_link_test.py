#!/usr/bin/env python3
"""mkdataimage never puts a private byte of the user on an image through a link another user may change:

- her folder with every write bit off (mode 0555, she owns it) holds her link to the user's private folder:
  the link is named as left out, nothing behind it is on the image or named in the run's check of the
  image, and the run exits 1;
- the same folder's link made after a project was saved from it (with and without its "# SOURCE" lines):
  the saved source is refused by name, nothing private is on the image, the run exits 1;
- her group folder, where she swaps her folder and her link to the user's private folder in a loop
  (renameat2 RENAME_EXCHANGE, in a program started as her user), built again and again by every road
  mkdataimage takes: the folder added from the command line, a project saved from it opened with and without
  its "# SOURCE" lines, and a project whose boot image file lies in her folder; with burnbench, a track image
  file and a disc image in her folder recorded onto a simulated recorder's disc. A build names her link where
  it met it (or met her folder under both names and succeeds); no image or disc holds the user's key.

Tests run as root: "her" is uid 4242, "the user" is root. OTHERS_LINK_BUILDS sets the builds of each road
(30 unless set).

usage: others_link_test.py MKDATAIMAGE [BURNBENCH SIMDRIVE IMAGEBENCH]   (exit 77 = skipped, naming what is
missing)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
HER = 4242
SECRET = b"PRIVATE-KEY-OF-THE-USER-0123456789"
DUMMY = b"public-key-of-hers-for-the-group-0"  # as long as the secret
PRIVATE_NAME = "name-of-a-private-file-of-the-user"
BUILDS = int(os.environ.get("OTHERS_LINK_BUILDS", "30"))
FLIPPER = r"""
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
RENAME_EXCHANGE = 2
fd, stop, end = int(sys.argv[1]), sys.argv[2], time.monotonic() + float(sys.argv[3])
while time.monotonic() < end:  # bounded: the test stops it long before
    if os.path.exists(stop):
        break
    libc.renameat2(fd, b"keys", fd, b"flip", RENAME_EXCHANGE)
"""
# Her loop's bound: far beyond the builds of every road, so that it flips until the test stops it.
FLIPPING_SECONDS = 60 + 20 * BUILDS


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)


SAVED_REFUSALS = ("is another file than the one the project was saved with",
                  "another file than the one added to the project", "reached through the symbolic link ")


def refusal_of(link):
    return "reached through the symbolic link %s of the user %d in a folder others may write" % (link, HER)


def her_link(target, at):
    os.symlink(target, at)
    os.lchown(at, HER, HER)


def check_image(iso, what, failures):
    if os.path.exists(iso):
        with open(iso, "rb") as f:
            if SECRET in f.read():
                failures.append("%s: the user's key is on the image" % what)


def read_only_folder(mkdataimage, work, home, failures):
    ro = os.path.join(work, "share", "ro")
    os.makedirs(ro)
    write(os.path.join(ro, "readme.txt"), b"read me")
    her_link(os.path.join(home, ".ssh"), os.path.join(ro, "keys"))
    os.chown(ro, HER, HER)
    os.chmod(ro, 0o555)
    iso = os.path.join(work, "add.iso")
    result = run([mkdataimage, ro, iso])
    check_image(iso, "read-only folder", failures)
    if result.returncode != 1:
        failures.append("read-only folder: exit %d, not 1" % result.returncode)
    if refusal_of(os.path.join(ro, "keys")) not in result.stdout + result.stderr:
        failures.append("read-only folder: her link is not named:\n%s%s" % (result.stdout, result.stderr))
    # The check of what reached the image walks the folder as the add does: it lists nothing behind her link.
    if PRIVATE_NAME in result.stdout + result.stderr:
        failures.append("read-only folder: a private file behind her link is listed:\n%s%s" % (result.stdout, result.stderr))


def saved_project(mkdataimage, work, home, failures):
    ro = os.path.join(work, "share", "saved")
    os.makedirs(os.path.join(ro, "keys"))
    write(os.path.join(ro, "keys", "id_rsa"), DUMMY)
    project = os.path.join(work, "saved.cpj")
    result = run([mkdataimage, "--save", project, ro, os.path.join(work, "saved-first.iso")])
    if result.returncode != 0:
        failures.append("saving the project: exit %d: %s" % (result.returncode, result.stderr[-800:]))
        return
    # She puts her link in her folder's place and takes the write bits off again.
    os.rename(os.path.join(ro, "keys"), os.path.join(ro, "keys.old"))
    her_link(os.path.join(home, ".ssh"), os.path.join(ro, "keys"))
    os.chown(ro, HER, HER)
    os.chmod(ro, 0o555)
    with open(project, "rb") as f:
        text = f.read()
    plain = os.path.join(work, "plain.cpj")
    write(plain, b"".join(line for line in text.splitlines(True) if not line.startswith(b"# SOURCE ")))
    for what, path in (("saved project", project), ("project without source lines", plain)):
        iso = os.path.join(work, "reopened.iso")
        if os.path.exists(iso):
            os.unlink(iso)
        result = run([mkdataimage, path, iso])
        check_image(iso, what, failures)
        if result.returncode != 1:
            failures.append("%s: exit %d, not 1" % (what, result.returncode))
        if refusal_of(os.path.join(ro, "keys")) not in result.stdout + result.stderr:
            failures.append("%s: her link is not named:\n%s%s" % (what, result.stdout, result.stderr))


def blocks_of(pattern, blocks):
    return (pattern * (blocks * 2048 // len(pattern) + 1))[:blocks * 2048]


def flipping_link(mkdataimage, recording, work, home, failures):
    group = os.path.join(work, "share", "group")
    keys = os.path.join(group, "keys")
    os.makedirs(keys)
    write(os.path.join(keys, "id_rsa"), DUMMY)
    write(os.path.join(keys, "boot.img"), DUMMY * 64)
    write(os.path.join(home, ".ssh", "boot.img"), SECRET * 64)
    if recording:
        # A track image file and a disc image of hers, and the user's private ones of the same names and sizes.
        imagebench = recording[2]
        for folder, pattern in ((keys, DUMMY), (os.path.join(home, ".ssh"), SECRET)):
            write(os.path.join(folder, "track.bin"), blocks_of(pattern, 16))
            made = run([imagebench, os.path.join(folder, "track.bin"), os.path.join(folder, "disc.q9d")])
            if made.returncode != 0:
                failures.append("imagebench: exit %d: %s" % (made.returncode, made.stderr[-800:]))
                return
    for at in [group] + [os.path.join(keys, name) for name in [""] + os.listdir(keys)]:
        os.chown(at, HER, HER)
    os.chmod(group, 0o775)
    # The projects are saved before she makes her link.
    project = os.path.join(work, "group.cpj")
    result = run([mkdataimage, "--save", project, group, os.path.join(work, "group-first.iso")])
    if result.returncode != 0:
        failures.append("saving the group project: exit %d: %s" % (result.returncode, result.stderr[-800:]))
        return
    with open(project, "rb") as f:
        text = f.read()
    plain = os.path.join(work, "group-plain.cpj")
    write(plain, b"".join(line for line in text.splitlines(True) if not line.startswith(b"# SOURCE ")))
    boot = os.path.join(work, "group-boot.cpj")
    torito = b"TORITO\r\nFILE=%s\r\nLOADADDRESS=7c0\r\nSECTORCOUNT=4\r\nEMULATION=0\r\nOS=0\r\n/TORITO\r\n\r\n" % (
        os.path.join(group, "keys", "boot.img").encode())
    if b"\r\nROOT\r\n" not in text:
        failures.append("the saved group project has no ROOT line")
        return
    write(boot, text.replace(b"\r\nROOT\r\n", b"\r\n" + torito + b"ROOT\r\n", 1))
    her_link(os.path.join(home, ".ssh"), os.path.join(group, "flip"))
    disc = os.path.join(work, "flip.disc")
    roads = [("added from the command line", [mkdataimage, group]), ("saved project", [mkdataimage, project]),
             ("project without source lines", [mkdataimage, plain]), ("boot image", [mkdataimage, boot])]
    if recording:
        burnbench = recording[0]
        roads += [("track image", [burnbench, "--sao", disc, os.path.join(keys, "track.bin")]),
                  ("disc image", [burnbench, "--sao", disc, os.path.join(keys, "disc.q9d")])]
    stop = os.path.join(work, "stop")
    # She swaps in her folder, which she reaches through the descriptor handed to her program.
    fd = os.open(group, os.O_RDONLY | os.O_DIRECTORY)
    flipper = subprocess.Popen(["setpriv", "--reuid=%d" % HER, "--regid=%d" % HER, "--clear-groups",
                                sys.executable, "-c", FLIPPER, str(fd), stop, str(FLIPPING_SECONDS)], pass_fds=(fd,))
    os.close(fd)
    try:
        for road, args in roads:
            refused = 0
            for i in range(BUILDS):
                if args[0] == mkdataimage:
                    iso = os.path.join(work, "flip%d.iso" % i)
                    result = run(args + [iso])
                else:
                    # A blank disc each time; what was recorded is the disc file's contents.
                    iso = disc
                    made = run([recording[1], "new", disc, "cdr"])
                    if made.returncode != 0:
                        failures.append("simdrive new: exit %d: %s" % (made.returncode, made.stderr[-800:]))
                        break
                    result = run(args)
                what = "flipping link, %s, build %d" % (road, i)
                check_image(iso, what, failures)
                output = result.stdout + result.stderr
                # Each of the two names was looked at once: her link where it was met, or her folder both times.
                # (by the add, or by the run's check of the image when the link came after the add met her folder).
                named = any(refusal_of(os.path.join(group, n)) in output or
                            "left out (reached through another user's link): " + os.path.join(group, n) in output
                            for n in ("flip", "keys"))
                # A saved project's file met where her link stood is another file than the one saved (or, read later,
                # than the one the load noted), and a boot image read through her link is named in the report log.
                named = named or any(line.startswith("mkdataimage: ") and os.path.join(group, "keys") in line and
                                     any(r in line for r in SAVED_REFUSALS) for line in output.splitlines())
                if result.returncode != 0:
                    refused += 1
                    if not named:
                        failures.append("%s: exit %d, no link named:\n%s" % (what, result.returncode, output))
                elif road in ("boot image", "track image", "disc image"):
                    # Built: her file is on it, read through her folder.
                    with open(iso, "rb") as f:
                        if DUMMY * 32 not in f.read():
                            failures.append("%s: exit 0 without her file's bytes on it" % what)
                if os.path.exists(iso):
                    os.unlink(iso)
            if flipper.poll() is not None:
                failures.append("flipping link, %s: her loop ended before the builds did" % road)
            print("flipping link, %s: %d builds, %d of them refused her link by name" % (road, BUILDS, refused))
    finally:
        write(stop, b"")
        try:
            flipper.wait(timeout=60)
        except subprocess.TimeoutExpired:
            flipper.kill()
            flipper.wait()


def main():
    if len(sys.argv) not in (2, 5):
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("skipped: links and folders of another user need root")
        return SKIP
    if not shutil.which("setpriv"):
        print("skipped: setpriv is not installed")
        return SKIP
    mkdataimage = os.path.abspath(sys.argv[1])
    recording = [os.path.abspath(a) for a in sys.argv[2:5]]
    work = tempfile.mkdtemp(prefix="otherslink")
    os.chmod(work, 0o755)
    failures = []
    try:
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".ssh"))
        os.chmod(home, 0o700)
        os.chmod(os.path.join(home, ".ssh"), 0o700)
        write(os.path.join(home, ".ssh", "id_rsa"), SECRET)
        write(os.path.join(home, ".ssh", PRIVATE_NAME), b"private")
        os.makedirs(os.path.join(work, "share"))
        read_only_folder(mkdataimage, work, home, failures)
        saved_project(mkdataimage, work, home, failures)
        flipping_link(mkdataimage, recording, work, home, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
