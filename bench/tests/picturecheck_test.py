#!/usr/bin/env python3
"""picturecheck compare judges pictures by their decoded pixels: the same pixels stored otherwise (another
filter, colour type and compression) are alike; a picture with a strip erased is named with the count and
the box of the differing pixels, one of another size with both sizes, and a missing one as not made.

picturecheck_test.py PICTURECHECK SCRATCH   (SCRATCH is emptied before and removed after)"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 40, 30


def png(path, pixels, width, height, alpha, filter_type, level):
    """Writes rows of (r, g, b, a) as an 8-bit PNG, RGBA or RGB, every row with one filter (0 none, 2 up)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    channels = 4 if alpha else 3
    raw, previous = bytearray(), bytes(width * channels)
    for y in range(height):
        row = bytes(v for x in range(width) for v in pixels[y][x][:channels])
        line = row if filter_type == 0 else bytes((a - b) & 0xFF for a, b in zip(row, previous))
        raw += bytes([filter_type]) + line
        previous = row
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), level))
                + chunk(b"IEND", b""))


def picture(width=WIDTH, height=HEIGHT, strip=None):
    rows = [[((x * 5) & 0xFF, (y * 7) & 0xFF, 200, 255) for x in range(width)] for y in range(height)]
    if strip:
        left, top, right, bottom = strip
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                rows[y][x] = (255, 255, 255, 255)
    return rows


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, scratch = sys.argv[1], os.path.abspath(sys.argv[2])
    shutil.rmtree(scratch, ignore_errors=True)
    old, new = os.path.join(scratch, "old"), os.path.join(scratch, "new")
    os.makedirs(old)
    os.makedirs(new)
    try:
        for name in ("alike.png", "strip.png", "size.png", "gone.png"):
            png(os.path.join(old, name), picture(), WIDTH, HEIGHT, alpha=True, filter_type=0, level=1)
        png(os.path.join(new, "alike.png"), picture(), WIDTH, HEIGHT, alpha=False, filter_type=2, level=9)
        png(os.path.join(new, "strip.png"), picture(strip=(10, 20, 14, 22)), WIDTH, HEIGHT, True, 0, 1)
        png(os.path.join(new, "size.png"), picture(width=41), 41, HEIGHT, True, 0, 1)
        expected = ["strip.png: 15 pixels differ within x 10-14, y 20-22",
                    "size.png: size 40x30, now 41x30",
                    "gone.png: the renderer did not make it",
                    "3 of 4 pictures differ"]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        done = subprocess.run([tool, "compare", old, new, "alike.png", "strip.png", "size.png", "gone.png"],
                              capture_output=True, text=True, env=env, timeout=60)
        lines = done.stdout.splitlines()
        if done.returncode != 1 or lines != expected:
            print(f"FAIL: exit {done.returncode}, expected 1 and\n" + "\n".join(expected) + "\ngot\n" + done.stdout
                  + done.stderr)
            return 1
        done = subprocess.run([tool, "compare", old, new, "alike.png"], capture_output=True, text=True, env=env,
                              timeout=60)
        if done.returncode != 0:
            print(f"FAIL: the same pixels stored otherwise differ: exit {done.returncode}\n{done.stdout}")
            return 1
        print("the comparison names each differing picture and how it differs")
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
