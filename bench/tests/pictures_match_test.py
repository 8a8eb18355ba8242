#!/usr/bin/env python3
"""Every picture below docs/ that README.md links (or a page below docs/ that it links) is as its renderer
draws it now: each renderer runs into a scratch folder and picturecheck compares every linked picture with
the committed one by size and by the RGBA of every pixel, naming each that differs and how.

Pixels depend on how the machine draws text. The committed canary (bench/tests/canary.png) is a fixed window
in the program's look; when this machine draws it otherwise, the pictures cannot be compared here and the
test skips (exit 77). Before comparing, the check shows it fails on a stale picture: a committed picture in
place of another is reported.

The tour's progress picture is a moment of a write in real time: its percent and times differ from run to
run, so it is compared by size only. In a sanitizer build (--sanitized) the tour, which takes minutes there,
does not run and its pictures are not compared; the Release build compares them.

pictures_match_test.py [--sanitized] README.md SCRATCH PICTURECHECK CANARY RENDERER...
  each run works in a folder of its own below SCRATCH, removed after; a renderer not built is given as missing:NAME (the test then
  skips); guitour walks the sample folder of its own (no TOUR_SRC)."""
import os
import shutil
import struct
import subprocess
import tempfile
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readme_pictures_test import linked_pictures  # noqa: E402

SKIP = 77
# Pictures of a moment of a run in real time: compared by size only.
BY_SIZE_ONLY = {"tour/07-record-cd-progress.png"}


def png_size(path):
    """(width, height) from a PNG's header, or None."""
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def run(command, env, timeout):
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)
    return done, time.monotonic() - started


def check(readme, scratch, picturecheck, canary, renderers, sanitized):
    root = os.path.dirname(readme)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8",
               TMPDIR=os.path.join(scratch, "tmp"))
    env.pop("TOUR_SRC", None)
    os.makedirs(env["TMPDIR"])
    missing = [r.split(":", 1)[1] for r in renderers if r.startswith("missing:")]
    if missing:
        print("SKIP: renderers not built: " + ", ".join(missing))
        return SKIP

    if not os.path.isfile(canary):
        print(f"FAIL: the canary {canary} is not in the tree")
        return 1
    # The canary: this machine draws text as the one that made docs/, or nothing can be compared.
    drawn = os.path.join(scratch, "canary.png")
    done, _ = run([picturecheck, "canary", drawn], env, 60)
    if done.returncode != 0:
        print(f"FAIL: picturecheck canary: exit {done.returncode}\n{done.stdout}{done.stderr}")
        return 1
    done, _ = run([picturecheck, "compare", os.path.dirname(canary), scratch, os.path.basename(canary)], env, 60)
    if done.returncode != 0:
        print("SKIP: this machine draws text unlike the one that made docs/ (the canary "
              f"{os.path.relpath(canary, root)} differs: {done.stdout.splitlines()[0]})")
        return SKIP

    pictures = sorted({picture for _, picture in linked_pictures(readme)})
    if not pictures:
        print("FAIL: README.md links no picture below docs/ (the links were not read)")
        return 1
    names = [os.path.relpath(p, "docs") for p in pictures]
    if sanitized:
        renderers = [r for r in renderers if os.path.basename(r) != "guitour"]
        names = [n for n in names if not n.startswith("tour/")]
        print("a sanitizer build: the tour's pictures are compared in the Release build")

    # The check itself: a committed picture in place of another is reported as differing.
    stale = os.path.join(scratch, "stale")
    os.makedirs(stale)
    shown, other = names[0], next(n for n in names if not n.startswith(names[0].rsplit("-", 1)[0]))
    shutil.copyfile(os.path.join(root, "docs", other), os.path.join(stale, shown))
    done, _ = run([picturecheck, "compare", os.path.join(root, "docs"), stale, shown], env, 60)
    if done.returncode != 1 or not done.stdout.startswith(shown + ": "):
        print(f"FAIL: {other} in place of {shown} was not reported as differing:\n{done.stdout}{done.stderr}")
        return 1

    made = os.path.join(scratch, "docs")
    failures, times = [], []
    for renderer in renderers:
        name = os.path.basename(renderer)
        if name == "guitour":
            done, seconds = run([renderer, "--docs", made, os.path.join(scratch, "tour")], env, 240)
        else:
            done, seconds = run([renderer, made], env, 120)
        times.append(f"{name} {seconds:.1f} s")
        if "no mount namespace here" in done.stderr:
            print(f"SKIP: this machine gives {name} no mount namespace, so its pictures show its scratch folder "
                  "in place of the plain user's home")
            return SKIP
        if done.returncode != 0:
            failures.append(f"{name} {made}: exit {done.returncode}\n{done.stdout[-3000:]}{done.stderr[-3000:]}")
    for name in sorted(BY_SIZE_ONLY.intersection(names)):
        committed, drawn = png_size(os.path.join(root, "docs", name)), png_size(os.path.join(made, name))
        if committed != drawn:
            failures.append(f"{name}: size {committed}, now {drawn}")
    compared = [n for n in names if n not in BY_SIZE_ONLY]
    done, _ = run([picturecheck, "compare", os.path.join(root, "docs"), made] + compared, env, 120)
    if done.returncode != 0:
        failures.append("pictures below docs/ that differ from what their renderers draw now "
                        "(render them again, see bench/README.md):\n" + done.stdout)
    print("renderers: " + ", ".join(times))
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(f"{len(names)} linked pictures, each as its renderer draws it")
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    sanitized = bool(args) and args[0] == "--sanitized"
    if sanitized:
        args = args[1:]
    if len(args) < 5:
        print(__doc__)
        return 2
    readme, runs, picturecheck, canary = (os.path.abspath(a) for a in args[:4])
    renderers = args[4:]
    if os.path.exists(runs) and not os.path.isdir(runs):
        print(f"FAIL: the scratch folder {runs} is a file")
        return 2
    os.makedirs(runs, exist_ok=True)
    # A folder of this run's own: two runs in one build tree do not meet.
    scratch = tempfile.mkdtemp(prefix="run-", dir=runs)
    try:
        return check(readme, scratch, picturecheck, canary, renderers, sanitized)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
