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
  its "# SOURCE" lines, a project whose boot image file lies in her folder and an HFS hybrid project whose
  attached HFS volume image lies there (hfsutils makes the volumes); with burnbench, a track image file and a
  disc image in her folder recorded onto a simulated recorder's disc; with vcdbench, a Video CD of an MPEG-1
  clip in her folder that goes onto the disc as it is (ffmpeg makes the clip, the key rides in a padding
  packet the disc keeps). A build names her link where it met it (or met her folder under both names and
  succeeds with her file on it); no image, disc or file a build writes holds the user's key. A road whose
  outside tool is missing is skipped by name.

Tests run as root: "her" is uid 4242, "the user" is root. OTHERS_LINK_BUILDS sets the builds of each road
(30 unless set).

usage: others_link_test.py MKDATAIMAGE [BURNBENCH SIMDRIVE IMAGEBENCH] [VCDBENCH]   (exit 77 = skipped, naming
what is missing)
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
HFS_DUMMY = b"hfs-volume-of-hers-for-the-group-"  # her file in her HFS volume
VCD_DUMMY = b"video-clip-of-hers-for-the-group-"  # her bytes in her clip's padding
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


def run(args, env=None):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120, env=env)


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


def make_hfs_volume(path, data, scratch):
    """An 800 KiB HFS volume "Group Keys" at path whose file key.txt holds data; None, or what failed."""
    source = os.path.join(scratch, "key.txt")
    write(source, data)
    write(path, bytes(800 * 1024))
    env = dict(os.environ, HOME=scratch)  # hfsutils keeps its current volume in $HOME
    for args in (["hformat", "-l", "Group Keys", path], ["hmount", path], ["hcopy", "-r", source, ":key.txt"],
                 ["humount"]):
        made = subprocess.run(args, env=env, cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=60)
        if made.returncode != 0:
            return "%s: exit %d: %s" % (args[0], made.returncode, made.stderr[-800:])
    return None


def make_clip(path):
    """A second of MPEG-1 for a PAL Video CD, which goes onto the disc as it is; None, or what failed."""
    made = run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=size=352x288:rate=25:duration=1", "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=1",
                "-target", "pal-vcd", path])
    return None if made.returncode == 0 else "ffmpeg: exit %d: %s" % (made.returncode, made.stderr[-800:])


def with_padding_of(clip, pattern):
    """The clip with its first padding packet's bytes made of pattern (size and place kept): the disc copies
    the packs as they are. None when it has no padding packet long enough."""
    data = bytearray(clip)
    at = data.find(b"\x00\x00\x01\xbe")
    if at < 0:
        return None
    start, end = at + 7, at + 6 + int.from_bytes(data[at + 4:at + 6], "big")  # after its header's one byte
    if end - start < len(pattern) * 32 or end > len(data):
        return None
    data[start:end] = (pattern * ((end - start) // len(pattern) + 1))[:end - start]
    return bytes(data)


def written_files(places):
    """What a build wrote: the image, or each file under vcdbench's output and temporary folders."""
    files = []
    for place in places:
        if os.path.isdir(place):
            files += [os.path.join(at, name) for at, _, names in os.walk(place) for name in names]
        else:
            files.append(place)
    return files


def flipping_link(mkdataimage, recording, vcdbench, work, home, failures):
    group = os.path.join(work, "share", "group")
    keys = os.path.join(group, "keys")
    os.makedirs(keys)
    write(os.path.join(keys, "id_rsa"), DUMMY)
    write(os.path.join(keys, "boot.img"), DUMMY * 64)
    write(os.path.join(home, ".ssh", "boot.img"), SECRET * 64)
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch)
    # Her HFS volume and the user's private one of the same name and size.
    hfs = all(shutil.which(tool) for tool in ("hformat", "hmount", "hcopy", "humount"))
    if not hfs:
        print("skipped road: HFS volume (hfsutils' hformat, hmount, hcopy and humount are not all installed)")
    for folder, pattern in ((keys, HFS_DUMMY), (os.path.join(home, ".ssh"), SECRET)) if hfs else ():
        error = make_hfs_volume(os.path.join(folder, "vol.hfs"), pattern * 32, scratch)
        if error:
            failures.append("making an HFS volume: " + error)
            return
    # Her clip and the user's private one of the same name and size, each with its bytes in a padding packet.
    if vcdbench and not shutil.which("ffmpeg"):
        print("skipped road: Video CD track (ffmpeg is not installed)")
        vcdbench = None
    if vcdbench:
        error = make_clip(os.path.join(scratch, "clip.mpg"))
        if error:
            failures.append("making the clip: " + error)
            return
        with open(os.path.join(scratch, "clip.mpg"), "rb") as f:
            clip = f.read()
        for folder, pattern in ((keys, VCD_DUMMY), (os.path.join(home, ".ssh"), SECRET)):
            padded = with_padding_of(clip, pattern)
            if padded is None:
                failures.append("the clip ffmpeg made has no padding packet to carry the bytes")
                return
            write(os.path.join(folder, "clip.mpg"), padded)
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
    # An HFS hybrid disc of her volume alone: the project's head, its HFSVOL line and an empty root.
    hfs_project = os.path.join(work, "group-hfs.cpj")
    write(hfs_project, text[:text.index(b"\r\nROOT\r\n")] + b'\r\nHFSVOL FILE 1 "%s" "Group Keys"\r\nROOT\r\n' % (
        os.path.join(keys, "vol.hfs").encode()))
    her_link(os.path.join(home, ".ssh"), os.path.join(group, "flip"))
    disc = os.path.join(work, "flip.disc")
    roads = [("added from the command line", [mkdataimage, group]), ("saved project", [mkdataimage, project]),
             ("project without source lines", [mkdataimage, plain]), ("boot image", [mkdataimage, boot])]
    if hfs:
        roads.append(("HFS volume", [mkdataimage, hfs_project]))
    if recording:
        burnbench = recording[0]
        roads += [("track image", [burnbench, "--sao", disc, os.path.join(keys, "track.bin")]),
                  ("disc image", [burnbench, "--sao", disc, os.path.join(keys, "disc.q9d")])]
    vcd_out, vcd_tmp = os.path.join(work, "vcd"), os.path.join(work, "vcdtmp")
    if not vcdbench:
        print("skipped road: Video CD track (no vcdbench)")
    if vcdbench:
        roads.append(("Video CD track", [vcdbench, vcd_out, os.path.join(keys, "clip.mpg")]))
    # What a build that succeeded holds of hers: her file's bytes, read through her folder.
    hers = {"boot image": DUMMY * 32, "track image": DUMMY * 32, "disc image": DUMMY * 32, "HFS volume": HFS_DUMMY * 32,
            "Video CD track": VCD_DUMMY * 32}
    stop = os.path.join(work, "stop")
    # She swaps in her folder, which she reaches through the descriptor handed to her program.
    fd = os.open(group, os.O_RDONLY | os.O_DIRECTORY)
    flipper = subprocess.Popen(["setpriv", "--reuid=%d" % HER, "--regid=%d" % HER, "--clear-groups",
                                sys.executable, "-c", FLIPPER, str(fd), stop, str(FLIPPING_SECONDS)], pass_fds=(fd,))
    os.close(fd)
    try:
        for road, args in roads:
            refused = 0
            started = time.monotonic()
            for i in range(BUILDS):
                if args[0] == mkdataimage:
                    iso = os.path.join(work, "flip%d.iso" % i)
                    result = run(args + [iso])
                elif args[0] == vcdbench:
                    # Every file it writes is looked at: its output (vcd.bin, vcd.cue) and whatever its run folder
                    # (settings, the disc image) leaves in the temporary folder.
                    iso = vcd_out
                    for folder in (vcd_out, vcd_tmp):
                        shutil.rmtree(folder, ignore_errors=True)
                    os.makedirs(vcd_tmp)
                    result = run(args, dict(os.environ, TMPDIR=vcd_tmp))
                else:
                    # A blank disc each time; what was recorded is the disc file's contents.
                    iso = disc
                    made = run([recording[1], "new", disc, "cdr"])
                    if made.returncode != 0:
                        failures.append("simdrive new: exit %d: %s" % (made.returncode, made.stderr[-800:]))
                        break
                    result = run(args)
                what = "flipping link, %s, build %d" % (road, i)
                for written in written_files([iso, vcd_tmp] if iso == vcd_out else [iso]):
                    check_image(written, what, failures)
                output = result.stdout + result.stderr
                if SECRET.decode() in output:
                    failures.append("%s: the user's key is in the run's output" % what)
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
                elif road in hers:
                    # Built: her file is on it, read through her folder (a clip as it is, not converted).
                    built = os.path.join(iso, "vcd.bin") if road == "Video CD track" else iso
                    with open(built, "rb") as f:
                        if hers[road] not in f.read():
                            failures.append("%s: exit 0 without her file's bytes on it" % what)
                    if road == "Video CD track" and "as it is: " + os.path.join(keys, "clip.mpg") not in output:
                        failures.append("%s: her clip did not go on as it is:\n%s" % (what, output))
                if os.path.isdir(iso):
                    shutil.rmtree(iso)
                elif os.path.exists(iso):
                    os.unlink(iso)
            if flipper.poll() is not None:
                failures.append("flipping link, %s: her loop ended before the builds did" % road)
            print("flipping link, %s: %d builds, %d of them refused her link by name (%.1f s)" % (
                road, BUILDS, refused, time.monotonic() - started))
    finally:
        write(stop, b"")
        try:
            flipper.wait(timeout=60)
        except subprocess.TimeoutExpired:
            flipper.kill()
            flipper.wait()


def main():
    if len(sys.argv) not in (2, 3, 5, 6):
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("skipped: links and folders of another user need root")
        return SKIP
    if not shutil.which("setpriv"):
        print("skipped: setpriv is not installed")
        return SKIP
    mkdataimage = os.path.abspath(sys.argv[1])
    recording = [os.path.abspath(a) for a in sys.argv[2:5]] if len(sys.argv) >= 5 else []
    vcdbench = os.path.abspath(sys.argv[-1]) if len(sys.argv) in (3, 6) else None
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
        flipping_link(mkdataimage, recording, vcdbench, work, home, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
