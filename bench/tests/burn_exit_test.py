#!/usr/bin/env python3
"""burnbench's exit code says what happened: a source that shrinks between the tracks being made and the
write leaves blanks on the disc (or fails it), and the run exits 1 naming it; the same write with the sources
left alone exits 0. Both for a file of the data-disc folder and for a track file.

usage: burn_exit_test.py BURNBENCH SIMDRIVE
"""
import os
import shutil
import subprocess
import sys
import tempfile


def burn(burnbench, disc, sources, shrink):
    """Records the sources, shrinking the file `shrink` (if any) once the tracks are ready."""
    p = subprocess.Popen([burnbench, "--wait-before-write", disc] + sources, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         env=dict(os.environ, LANGUAGE="en", LC_ALL="C.UTF-8"))
    first = p.stdout.readline()
    if first.strip() != "tracks ready":
        p.kill()
        out = first + p.stdout.read()
        p.wait()
        sys.exit("no tracks (%s):\n%s" % (" ".join(sources), out))
    if shrink:
        os.truncate(shrink, 4000)
    out, _ = p.communicate("\n", timeout=120)
    return p.returncode, out


def main():
    burnbench, simdrive = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="burn-exit-test-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        folder_file = os.path.join(src, "big.bin")
        track_file = os.path.join(work, "track.iso")
        failures = []
        for what, sources, shrink in (("folder file", [src], folder_file), ("track file", [track_file], track_file)):
            for shrunk in (False, True):
                with open(folder_file, "wb") as f:
                    f.write(os.urandom(1 << 20))
                with open(track_file, "wb") as f:
                    f.write(b"\0" * (16 * 2048) + b"\x01CD001\x01" + b"\0" * (2048 * 300 - 7))
                disc = os.path.join(work, "d.disc")
                if os.path.exists(disc):
                    os.unlink(disc)
                subprocess.run([simdrive, "new", disc, "cdr"], check=True, stdout=subprocess.DEVNULL)
                code, out = burn(burnbench, disc, sources, shrink if shrunk else None)
                if code != (1 if shrunk else 0):
                    failures.append("%s, %s: exit %d\n%s" % (what, "shrunk" if shrunk else "as it was", code, out))
                elif shrunk and os.path.basename(shrink) not in out:
                    failures.append("%s shrunk: not named\n%s" % (what, out))
        if failures:
            sys.exit("\n\n".join(failures))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
