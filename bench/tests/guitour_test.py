#!/usr/bin/env python3
"""Runs the tour's first stages (a new data disc, the folder dropped from the source browser and its label,
save, new and open) on a small folder with nested folders, long and non-ASCII names, empty files and a file of a few MiB."""
import os
import shutil
import subprocess
import sys
import tempfile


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


def main():
    guitour = sys.argv[1]
    # Beside the test rather than in a crowded /tmp: the tour opens every folder on the way in the browser.
    work = tempfile.mkdtemp(prefix="guitour-", dir=os.getcwd())
    try:
        src = os.path.join(work, "Tour Folder")
        make_tree(src)
        out = os.path.join(work, "out")
        env = dict(os.environ, TOUR_SRC=src, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([guitour, "--stages", "3", out], env=env, timeout=120, capture_output=True, text=True)
        sys.stdout.write(run.stdout)
        sys.stderr.write(run.stderr[-4000:])
        if run.returncode != 0:
            print("the tour failed")
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
