#!/usr/bin/env python3
"""burnbench records through the job tree and the recording engine onto a simulated recorder, and outside
tools read the result: a data-disc track written track at once reads back from the export (isoinfo,
osirrox) and, through the preload library, takes a second session from xorriso, after which xorriso -toc
lists both sessions and osirrox extracts the files of both byte-identical; a disc image's track goes onto the
disc whole, its last block too; WAVE files written at once split
back into their samples with bchunk; an ISO image and a WAVE file become a data and an audio track, and a
24-bit WAVE file and a damaged disc image are refused by name; a simulation leaves the disc blank; a DVD+RW that cdrskin wrote over
reads as written.

usage: burn_test.py BURNBENCH SIMDRIVE LIBSIMDRIVE   (exit 77 = skipped, naming the tool)
"""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run(argv, env=None, check=True):
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=100)
    out = p.stdout.decode(errors="replace")
    if check and p.returncode != 0:
        sys.exit("%s failed (%d):\n%s" % (" ".join(argv), p.returncode, out))
    return out


def same_tree(left, right):
    for base, _, files in os.walk(left):
        for name in files:
            a = os.path.join(base, name)
            b = os.path.join(right, os.path.relpath(a, left))
            if not os.path.exists(b) or not filecmp.cmp(a, b, shallow=False):
                sys.exit("%s differs from %s" % (b, a))


def main():
    burnbench, simdrive, preload, imagebench = sys.argv[1:5]
    for tool in ("xorriso", "osirrox", "isoinfo", "bchunk", "sox", "cdrskin"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="burn-test-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(os.path.join(src, "sub"))
        with open(os.path.join(src, "big.bin"), "wb") as f:
            f.write(os.urandom(700000))
        with open(os.path.join(src, "sub", "small.txt"), "w") as f:
            f.write("first session\n")
        disc = os.path.join(work, "data.disc")
        run([simdrive, "new", disc, "cdr"])

        # A simulation writes nothing.
        run([burnbench, "--tao", "--simulate", disc, src])
        if "status: blank" not in run([simdrive, "info", disc]):
            sys.exit("the simulation wrote to the disc")

        out = run([burnbench, "--tao", "--close", "session", disc, src])
        if "result 0x0" not in out:
            sys.exit("burnbench: " + out)
        run([simdrive, "export", disc, os.path.join(work, "exp")])
        iso = os.path.join(work, "exp-01.iso")
        if "Joliet" not in run(["isoinfo", "-d", "-i", iso]):
            sys.exit("the exported track has no Joliet tree")
        run(["osirrox", "-indev", iso, "-extract", "/", os.path.join(work, "x1")])
        same_tree(src, os.path.join(work, "x1"))

        # A disc image's track, recorded as it is stored: the same blocks on the disc.
        image = os.path.join(work, "track.q9d")
        run([imagebench, iso, image])
        copy = os.path.join(work, "copy.disc")
        run([simdrive, "new", copy, "cdr"])
        run([burnbench, "--tao", "--close", "disc", copy, image])
        run([simdrive, "export", copy, os.path.join(work, "copy")])
        with open(iso, "rb") as f, open(os.path.join(work, "copy-01.iso"), "rb") as g:
            data = f.read()
            if g.read(len(data)) != data:
                sys.exit("the disc image's track was not recorded as stored")
        if "status: closed" not in run([simdrive, "info", copy]):
            sys.exit("the copy was not finalized")
        # A closed disc takes nothing more: the run fails and shows no figures of a write.
        p = subprocess.run([burnbench, "--tao", copy, image], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if p.returncode != 1 or b"not recorded" not in p.stdout or b"blocks/s" in p.stdout:
            sys.exit("a refused run: " + p.stdout.decode(errors="replace"))

        # A job refused before the write (an image whose data track is only the recorder's run-out leaves
        # an empty track) names no engine result.
        empty = os.path.join(work, "empty.q9d")
        with open(os.path.join(work, "empty.bin"), "wb") as f:
            f.write(bytes(2 * 2048))
        run([imagebench, os.path.join(work, "empty.bin"), empty])
        refused = os.path.join(work, "refused.disc")
        run([simdrive, "new", refused, "cdr"])
        p = subprocess.run([burnbench, "--tao", refused, empty], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if p.returncode != 1 or b"refused before the write" not in p.stdout or b"result 0x" in p.stdout:
            sys.exit("a job refused before the write: " + p.stdout.decode(errors="replace"))

        # Every block of an image's track, the last one too, recorded at once: a track of random blocks
        # whose end no padding hides.
        blocks = os.path.join(work, "blocks.bin")
        with open(blocks, "wb") as f:
            f.write(os.urandom(300 * 2048))
        image = os.path.join(work, "blocks.q9d")
        run([imagebench, blocks, image])
        whole = os.path.join(work, "whole.disc")
        run([simdrive, "new", whole, "cdr"])
        run([burnbench, "--sao", "--close", "disc", whole, image])
        run([simdrive, "export", whole, os.path.join(work, "whole")])
        with open(blocks, "rb") as f, open(os.path.join(work, "whole-01.iso"), "rb") as g:
            data = f.read()
            back = g.read()
            if back[:len(data)] != data:
                sys.exit("the image's track was recorded %d of %d blocks" % (len(back) // 2048, len(data) // 2048))

        env = dict(os.environ, SIMDRIVE_DISC=disc, LD_PRELOAD=preload)
        second = os.path.join(work, "second.txt")
        with open(second, "w") as f:
            f.write("second session\n")
        run(["xorriso", "-dev", "/dev/sr9", "-map", second, "/second.txt", "-commit"], env=env)
        toc = run(["xorriso", "-outdev", "/dev/sr9", "-toc"], env=env)
        if "ISO session  :   1 ," not in toc or "ISO session  :   2 ," not in toc:
            sys.exit("xorriso -toc:\n" + toc)
        run(["osirrox", "-indev", "/dev/sr9", "-extract", "/", os.path.join(work, "x2")], env=env)
        same_tree(src, os.path.join(work, "x2"))
        if not filecmp.cmp(second, os.path.join(work, "x2", "second.txt"), shallow=False):
            sys.exit("the second session's file differs")

        # A second session written by our own data-disc job, at the disc's next writable address: each
        # session reads back as its own tree.
        own = os.path.join(work, "own.disc")
        run([simdrive, "new", own, "cdr"])
        run([burnbench, "--tao", "--close", "session", own, src])
        later = os.path.join(work, "later")
        os.makedirs(later)
        with open(os.path.join(later, "later.txt"), "w") as f:
            f.write("written in the second session\n")
        run([burnbench, "--tao", "--close", "session", own, later])
        env = dict(os.environ, SIMDRIVE_DISC=own, LD_PRELOAD=preload)
        toc = run(["xorriso", "-outdev", "/dev/sr9", "-toc"], env=env)
        if "ISO session  :   1 ," not in toc or "ISO session  :   2 ," not in toc:
            sys.exit("our second session: xorriso -toc:\n" + toc)
        run(["osirrox", "-load", "session", "1", "-indev", "/dev/sr9", "-extract", "/", os.path.join(work, "o1")],
            env=env)
        same_tree(src, os.path.join(work, "o1"))
        run(["osirrox", "-indev", "/dev/sr9", "-extract", "/", os.path.join(work, "o2")], env=env)
        same_tree(later, os.path.join(work, "o2"))

        # Audio at once, from a cue sheet and raw: the tracks split back into the samples.
        waves = []
        for n, tone in (("t1", "440"), ("t2", "660")):
            waves.append(os.path.join(work, n + ".wav"))
            run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", waves[-1], "synth", "2", "sine", tone])
        for mode in ("--sao", "--raw"):
            audio = os.path.join(work, "audio%s.disc" % mode)
            run([simdrive, "new", audio, "cdr"])
            # 1x asked: the recorder's slowest speed, 4x, is the one written at and named.
            out = run([burnbench, mode, "--close", "disc", "--speed", "1", audio] + waves)
            if "speed 4x" not in out:
                sys.exit("the speed written at: " + out)
            run([simdrive, "export", audio, os.path.join(work, "aud")])
            run(["bchunk", "-w", os.path.join(work, "aud.bin"), os.path.join(work, "aud.cue"),
                 os.path.join(work, "split")])
            for k, wave in enumerate(waves, 1):
                with open(wave, "rb") as f:
                    samples = f.read()[44:]
                with open(os.path.join(work, "split%02d.wav" % k), "rb") as f:
                    back = f.read()[44:]
                if back[:len(samples)] != samples or back[len(samples):].strip(b"\0"):
                    sys.exit("%s: track %d does not split back into its samples" % (mode, k))

        # Track files as the track image job takes them: an ISO image is a data track and a WAVE file of CD
        # audio an audio track, whatever their names; sound of another form and a disc image whose table is
        # damaged are refused, each named with what is wrong with it.
        iso = os.path.join(work, "data.bin")
        with open(iso, "wb") as f:
            f.write(os.urandom(40 * 2048))
        mixed = os.path.join(work, "mixed.disc")
        run([simdrive, "new", mixed, "cdr"])
        run([burnbench, "--sao", "--close", "disc", mixed, iso, waves[0]])
        run([simdrive, "export", mixed, os.path.join(work, "mixed")])
        with open(os.path.join(work, "mixed.cue")) as f:
            cue = f.read()
        if not re.search(r"TRACK 01 MODE1.*TRACK 02 AUDIO", cue, re.S):
            sys.exit("an ISO image and a WAVE file as tracks:\n" + cue)
        w24 = os.path.join(work, "w24.wav")
        run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "24", w24, "synth", "1", "sine", "300"])
        damaged = os.path.join(work, "damaged.q9d")
        with open(image, "rb") as f:
            table = bytearray(f.read())
        table[0x10000 + 39] = 2  # the track's first record is of index 2
        with open(damaged, "wb") as f:
            f.write(table)
        for source, named in ((w24, "24 bits"), (damaged, "index 2")):
            left = os.path.join(work, os.path.basename(source) + ".disc")
            run([simdrive, "new", left, "cdr"])
            p = subprocess.run([burnbench, "--sao", left, source], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=dict(os.environ, LANGUAGE="en", LC_ALL="C.UTF-8"))
            out = p.stdout.decode(errors="replace")
            if p.returncode != 1 or source not in out or named not in out:
                sys.exit("%s is not refused by name (%d):\n%s" % (source, p.returncode, out))
            if "status: blank" not in run([simdrive, "info", left]):
                sys.exit("a refused source was written")

        # A DVD+RW written over by cdrskin holds the image, though the medium keeps no track of it.
        dvd = os.path.join(work, "dvd.disc")
        run([simdrive, "new", dvd, "dvd+rw"])
        run(["cdrskin", "dev=/dev/sr9", iso], env=dict(os.environ, SIMDRIVE_DISC=dvd, LD_PRELOAD=preload))
        shown = run([simdrive, "info", dvd])
        written = re.search(r"^written blocks: (\d+)$", shown, re.M)
        if "status: written" not in shown or not written or int(written.group(1)) < os.path.getsize(iso) // 2048:
            sys.exit("the DVD+RW cdrskin wrote:\n" + shown)

        help_run = subprocess.run([burnbench, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if help_run.returncode != 0 or not help_run.stdout.startswith(b"usage: burnbench"):
            sys.exit("burnbench --help: " + help_run.stdout.decode(errors="replace"))

        # A source burnbench cannot take fails the run and is named.
        p = subprocess.run([burnbench, audio, os.path.join(work, "aud.cue")], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        if p.returncode != 1 or b"left out" not in p.stdout:
            sys.exit("an unknown source was not refused: " + p.stdout.decode(errors="replace"))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
