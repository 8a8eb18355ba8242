#!/usr/bin/env python3
"""mkdataimage reads each source as it was when it was added, and fails for what changed since:

- two users share a group folder (group-writable, no sticky bit); between the tree and the build
  (--wait-before-build) the other user (uid 65534) swaps a folder of it for a link into the user's home and
  the user's link in it for one to her key: no private byte is on the image (isoinfo reads it back), the
  report log names both files and the run exits 1; the same for the project saved and opened again, which
  notes its sources when it is read;
- a link the user made in her own folder still leads to its file after her editor saved that anew: both
  are read;
- a file that grew and one that shrank since the tree are named as changed since they were added;
- a project saved, then read again after the other user swapped the folder (what it names is noted as it
  is read): a path that resolves through a link another user made in a folder others may write is not read
  either: a file of the tree is left out as the project is read, the boot image file refused as it is
  read; each is named, the run exits 1;
- the boot image file of a project is a source as well: chosen in a group folder whose folder the other
  user swaps for a link into the user's home, it is refused, named in the report log, and the run exits 1
  with no private byte on any image; chosen through the user's own link to a file she made anew since, it
  is read (the image's boot catalogue points at the new bytes, as xorriso reports it).

usage: source_swap_test.py MKDATAIMAGE   (exit 77 = skipped, naming what is missing)
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
OTHER = 65534
SECRET = b"PRIVATE-KEY-OF-THE-USER-0123456789"
SWAPS = [("keys", "home/.ssh"), ("shortcut.txt", "home/.ssh/id_rsa")]



def through_link(link):
    """The reason a source reached through the other user's link is refused with: the link and its owner."""
    return "reached through the symbolic link %s of the user %s in a folder" % (link, pwd.getpwuid(65534).pw_name)

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_tree(work):
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".ssh"), mode=0o700)
    write(os.path.join(home, ".ssh", "id_rsa"), SECRET)
    src = os.path.join(work, "src")
    group = os.path.join(src, "Group")
    os.makedirs(os.path.join(group, "keys"))
    os.chown(group, OTHER, OTHER)
    os.chmod(group, 0o775)
    write(os.path.join(group, "keys", "id_rsa"), b"public-key-for-all")
    write(os.path.join(group, "note.txt"), b"a note for the group")
    os.symlink("note.txt", os.path.join(group, "shortcut.txt"))
    os.makedirs(os.path.join(src, "Own", "docs"))
    write(os.path.join(src, "Own", "docs", "target.txt"), b"first version.")
    os.symlink("docs/target.txt", os.path.join(src, "Own", "alias.txt"))
    for name in ("grew.bin", "shrank.bin"):
        write(os.path.join(src, name), b"x" * 10000)
    return src


def swap_as_other_user(work, group, swaps=SWAPS):
    """The other user puts links in the places of swaps; done in a child that opens the folder as root."""
    pid = os.fork()
    if pid == 0:
        try:
            fd = os.open(group, os.O_RDONLY | os.O_DIRECTORY)
            os.setgroups([])
            os.setgid(OTHER)
            os.setuid(OTHER)
            for name, target in swaps:
                os.rename(name, name + ".old", src_dir_fd=fd, dst_dir_fd=fd)
                os.symlink(os.path.join(work, target), name, dir_fd=fd)
            os._exit(0)
        except BaseException:
            os._exit(1)
    _, status = os.waitpid(pid, 0)
    return os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0


def undo_swaps(group, swaps=SWAPS):
    for name, _ in swaps:
        os.unlink(os.path.join(group, name))
        os.rename(os.path.join(group, name + ".old"), os.path.join(group, name))


def isoinfo_file(iso, path):
    # The Joliet names carry their version, as the program writes them.
    run = subprocess.run(["isoinfo", "-J", "-i", iso, "-x", path + ";1"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    return run.stdout


def check(mkdataimage, work, src, args, what):
    """One run of mkdataimage with the changes made while it waits before the build; the failures."""
    failures = []
    group = os.path.join(src, "Group")
    iso = args[-1]
    run = subprocess.Popen([mkdataimage, "--wait-before-build"] + args, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.stdout.readline().strip() != "tree ready":
        run.kill()
        return ["%s: no tree" % what]
    swapped = swap_as_other_user(work, group)
    # The user's editor writes a new file and renames it over the old one.
    write(os.path.join(src, "Own", "docs", ".target.new"), b"second version")
    os.rename(os.path.join(src, "Own", "docs", ".target.new"), os.path.join(src, "Own", "docs", "target.txt"))
    write(os.path.join(src, "grew.bin"), b"x" * 12000)
    os.truncate(os.path.join(src, "shrank.bin"), 4000)
    output, errors = run.communicate("\n", timeout=300)
    if swapped:
        undo_swaps(group)
    else:
        failures.append("%s: the other user could not swap the folder" % what)
    write(os.path.join(src, "Own", "docs", "target.txt"), b"first version.")
    for name in ("grew.bin", "shrank.bin"):
        write(os.path.join(src, name), b"x" * 10000)

    if run.returncode != 1:
        failures.append("%s: exit %d, expected 1" % (what, run.returncode))
    if not os.path.exists(iso):
        return failures + ["%s: no image: %s" % (what, errors[-800:])]
    with open(iso, "rb") as f:
        if SECRET[:12] in f.read():
            failures.append("%s: the user's private key is on the image" % what)
    marker = b"SOURCE FILE READ ERROR - BLOCK PADDED"
    for path, expected in (("/Group/keys/id_rsa", marker[:18]), ("/Group/shortcut.txt", marker[:20]),
                           ("/Own/alias.txt", b"second version"), ("/Own/docs/target.txt", b"second version"),
                           ("/grew.bin", b"x" * 10000), ("/shrank.bin", b"x" * 4000 + b"\0" * 6000)):
        got = isoinfo_file(iso, path)
        if got != expected:
            failures.append("%s: %s reads %r, expected %r" % (what, path, got[:40], expected[:40]))
    logged = [line for line in output.splitlines() if line.startswith("mkdataimage: report log: ")]
    for name, reason in (("Group/keys/id_rsa", through_link(os.path.join(src, "Group/keys"))),
                         ("Group/shortcut.txt", through_link(os.path.join(src, "Group/shortcut.txt"))),
                         ("grew.bin", "changed since it was added"), ("shrank.bin", "changed since it was added")):
        if not any(os.path.join(src, name) in line and reason in line for line in logged):
            failures.append("%s: the report log does not name %s (%s): %s" % (what, name, reason, logged))
    if any("/Own/" in line for line in logged):
        failures.append("%s: the report log names the user's own link: %s" % (what, logged))
    return failures


def check_read_after_swap(mkdataimage, work, src):
    """A project saved, swapped by the other user, then read again by mkdataimage: nothing through the link."""
    failures = []
    group = os.path.join(src, "Group")
    project, iso = os.path.join(work, "team.cpj"), os.path.join(work, "team.iso")
    save = subprocess.run([mkdataimage, "--save", project, src, os.path.join(work, "team-first.iso")],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if save.returncode != 0:
        return ["saving the team project: exit %d: %s" % (save.returncode, save.stderr[-800:])]
    with open(project, "rb") as f:
        text = f.read().replace(b"\r\n", b"\n")
    # The boot image file lies in the group folder as well (a project of its own: a boot image refused
    # fails the build before any file is read).
    os.makedirs(os.path.join(group, "boot"), exist_ok=True)
    write(os.path.join(group, "boot", "boot.img"), b"GROUP-BOOT-IMAGE" * 256)
    write(os.path.join(work, "home", ".ssh", "boot.img"), (SECRET * 200)[:4096])
    torito = b"TORITO\nFILE=%s\nLOADADDRESS=7c0\nSECTORCOUNT=4\nEMULATION=0\nOS=0\n/TORITO\n\n" % (
        os.path.join(group, "boot", "boot.img").encode())
    for what, swap, name, project_text in (
            ("a file of the tree", ("keys", "home/.ssh"), "Group/keys/id_rsa", text),
            ("the boot image", ("boot", "home/.ssh"), "Group/boot/boot.img",
             text.replace(b"\nROOT\n", b"\n" + torito + b"ROOT\n", 1))):
        what = "read after the swap, " + what
        write(project, project_text)
        if os.path.exists(iso):
            os.unlink(iso)
        if not swap_as_other_user(work, group, [swap]):
            failures.append("%s: the other user could not swap the folder" % what)
            continue
        try:
            run = subprocess.run([mkdataimage, project, iso], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True, timeout=300)
        finally:
            undo_swaps(group, [swap])
        if run.returncode != 1:
            failures.append("%s: exit %d, expected 1" % (what, run.returncode))
        if os.path.exists(iso):
            with open(iso, "rb") as f:
                if SECRET[:12] in f.read():
                    failures.append("%s: the user's private key is on the image" % what)
            if name.endswith("id_rsa"):
                # A file of the tree is met as the project is read: left out there, not on the image at all.
                got = isoinfo_file(iso, "/" + name)
                if got:
                    failures.append("%s: /%s reads %r" % (what, name, got[:40]))
        # A file of the tree is named as the project's load leaves it out, the boot image in the report log.
        prefix = "mkdataimage: " if name.endswith("id_rsa") else "mkdataimage: report log: "
        logged = [line for line in run.stdout.splitlines() if line.startswith(prefix)]
        reason = "reached through the symbolic link "
        if not any(os.path.join(src, name) in line and reason in line for line in logged):
            failures.append("%s: %s does not name %s: %s" % (what, prefix, name, logged))
    return failures


def boot_image_of(iso):
    """The bytes of the image's default boot entry (LBA and 512-byte sectors as xorriso reports them)."""
    run = subprocess.run(["xorriso", "-indev", iso, "-report_el_torito", "plain"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    for line in run.stdout.splitlines():
        if line.startswith("El Torito boot img :"):
            fields = line.split()
            with open(iso, "rb") as f:
                f.seek(int(fields[-1]) * 2048)
                return f.read(int(fields[-2]) * 512)
    return b""


def check_boot(mkdataimage, work):
    """A project whose boot image file is swapped (or made anew by the user) while mkdataimage waits."""
    failures = []
    shared = os.path.join(work, "Shared")
    os.makedirs(os.path.join(shared, "boot"))
    os.chown(shared, OTHER, OTHER)
    os.chmod(shared, 0o775)
    write(os.path.join(shared, "boot", "boot.img"), b"GROUP-BOOT-IMAGE" * 256)
    write(os.path.join(work, "home", ".ssh", "boot.img"), (SECRET * 200)[:4096])
    own = os.path.join(work, "ownboot")
    os.makedirs(os.path.join(own, "imgs"))
    write(os.path.join(own, "imgs", "boot.img"), b"FIRST-OWN-IMAGE!" * 256)
    os.symlink("imgs/boot.img", os.path.join(own, "current.img"))
    tree = os.path.join(work, "bootsrc")
    os.makedirs(tree)
    write(os.path.join(tree, "readme.txt"), b"a bootable disc")
    plain = os.path.join(work, "plain.cpj")
    save = subprocess.run([mkdataimage, "--save", plain, tree, os.path.join(work, "plain.iso")],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if save.returncode != 0:
        return ["saving the boot project: exit %d: %s" % (save.returncode, save.stderr[-800:])]
    with open(plain, "rb") as f:
        text = f.read().replace(b"\r\n", b"\n")
    swaps = [("boot", os.path.join(work, "home", ".ssh"))]
    for what, image in (("boot image swapped", os.path.join(shared, "boot", "boot.img")),
                        ("own boot image link", os.path.join(own, "current.img"))):
        project, iso = os.path.join(work, "boot.cpj"), os.path.join(work, "boot.iso")
        torito = b"TORITO\nFILE=%s\nLOADADDRESS=7c0\nSECTORCOUNT=4\nEMULATION=0\nOS=0\n/TORITO\n\n" % image.encode()
        write(project, text.replace(b"\nROOT\n", b"\n" + torito + b"ROOT\n", 1))
        if os.path.exists(iso):
            os.unlink(iso)
        run = subprocess.Popen([mkdataimage, "--wait-before-build", project, iso], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if run.stdout.readline().strip() != "tree ready":
            run.kill()
            failures.append("%s: no tree" % what)
            continue
        swapped = what == "boot image swapped" and swap_as_other_user(work, shared, swaps)
        if what == "own boot image link":
            write(os.path.join(own, "imgs", ".boot.new"), b"SECOND-OWN-IMG!!" * 256)
            os.rename(os.path.join(own, "imgs", ".boot.new"), os.path.join(own, "imgs", "boot.img"))
        output, errors = run.communicate("\n", timeout=300)
        if swapped:
            undo_swaps(shared, swaps)
        elif what == "boot image swapped":
            failures.append("%s: the other user could not swap the folder" % what)
        logged = [line for line in output.splitlines() if line.startswith("mkdataimage: report log: ")]
        if os.path.exists(iso):
            with open(iso, "rb") as f:
                if SECRET[:12] in f.read():
                    failures.append("%s: the user's private file is on the image" % what)
        if what == "boot image swapped":
            if run.returncode != 1:
                failures.append("%s: exit %d, expected 1" % (what, run.returncode))
            if not any(image in line and through_link(os.path.join(shared, "boot")) in line for line in logged):
                failures.append("%s: the report log does not name %s: %s" % (what, image, logged))
        else:
            if run.returncode != 0:
                failures.append("%s: exit %d: %s %s" % (what, run.returncode, logged, errors[-800:]))
            elif boot_image_of(iso) != b"SECOND-OWN-IMG!!" * 128:
                failures.append("%s: the boot image reads %r" % (what, boot_image_of(iso)[:40]))
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    mkdataimage = sys.argv[1]
    if os.geteuid() != 0:
        print("skipped: acting as a second user needs root")
        return SKIP
    for tool in ("isoinfo", "xorriso"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="source-swap-")
    try:
        src = make_tree(work)
        failures = check(mkdataimage, work, src, [src, os.path.join(work, "added.iso")], "as added")
        project = os.path.join(work, "saved.cpj")
        save = subprocess.run([mkdataimage, "--save", project, src, os.path.join(work, "first.iso")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if save.returncode != 0:
            failures.append("saving the project: exit %d: %s" % (save.returncode, save.stderr[-800:]))
        else:
            failures += check(mkdataimage, work, src, [project, os.path.join(work, "opened.iso")], "opened again")
        failures += check_read_after_swap(mkdataimage, work, src)
        failures += check_boot(mkdataimage, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
