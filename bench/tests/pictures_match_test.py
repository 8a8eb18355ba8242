#!/usr/bin/env python3
"""Every picture below docs/ that README.md links (or a page below docs/ that it links) is as its renderer
draws it now: each renderer runs into a scratch folder and picturecheck compares every linked picture with
the committed one by size and by the RGBA of every pixel, naming each that differs and how.

Pixels depend on how the machine draws text. The committed canary (bench/tests/canary.png) is a fixed window
in the program's look; when this machine draws it otherwise, the pictures cannot be compared here and the
test skips (exit 77). Before comparing, the check shows it fails on a stale picture: a committed picture in
place of another is reported.

pictures_match_test.py README.md SCRATCH PICTURECHECK CANARY RENDERER...
  SCRATCH is emptied before and removed after; a renderer not built is given as missing:NAME (the test then
  skips); guitour, which walks a folder, gets a sample folder of fixed contents (TOUR_SRC)."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readme_pictures_test import linked_pictures  # noqa: E402

SKIP = 77


def run(command, env, timeout):
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)
    return done, time.monotonic() - started


def check(readme, scratch, picturecheck, canary, renderers):
    root = os.path.dirname(readme)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8",
               TMPDIR=os.path.join(scratch, "tmp"))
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
            tour = os.path.join(scratch, "tour")
            done, seconds = run([renderer, "--docs", made, tour], env, 240)
        else:
            done, seconds = run([renderer, made], env, 120)
        times.append(f"{name} {seconds:.1f} s")
        if done.returncode != 0:
            failures.append(f"{name} {made}: exit {done.returncode}\n{done.stdout[-3000:]}{done.stderr[-3000:]}")
    done, _ = run([picturecheck, "compare", os.path.join(root, "docs"), made] + names, env, 120)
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
    if len(sys.argv) < 6:
        print(__doc__)
        return 2
    readme, scratch, picturecheck, canary = (os.path.abspath(a) for a in sys.argv[1:5])
    renderers = sys.argv[5:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    try:
        return check(readme, scratch, picturecheck, canary, renderers)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
