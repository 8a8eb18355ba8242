#!/usr/bin/env bash
# Paired runs of mkdataimage (the tool's own source check left out) and genisoimage on three trees, each pair
# beside the time of copying the tree's files into one file with cat (the speed of moving the bytes):
#   bench/mkdataimage_bench.sh BUILD_DIR WORK_DIR [RUNS]
# Makes the trees in WORK_DIR when missing (100,000 empty files in 500 folders; 80,000 files of 1 to 2,000
# bytes in one folder; 20,000 files of 1 to 75,000 bytes in 200 folders and 12 files of 64 MiB), then runs
# genisoimage -quiet -J -r, mkdataimage --no-check and the cat copy one after the other, RUNS times (default 5),
# each under /usr/bin/time -v on cores 2-7, output to WORK_DIR/out (removed and the disk synced before each
# run). Prints one line per run and the medians.
set -euo pipefail

build=${1:?usage: mkdataimage_bench.sh BUILD_DIR WORK_DIR [RUNS]}
work=${2:?usage: mkdataimage_bench.sh BUILD_DIR WORK_DIR [RUNS]}
runs=${3:-5}
mkdataimage="$build/bench/mkdataimage"
command -v genisoimage >/dev/null || { echo "genisoimage is missing" >&2; exit 1; }
mkdir -p "$work/out"

python3 - "$work" <<'EOF'
import os, random, sys
work = sys.argv[1]
random.seed(1)
if not os.path.isdir(f"{work}/t100k"):
    for d in range(500):
        os.makedirs(f"{work}/t100k/dir{d:03d}")
        for f in range(200):
            open(f"{work}/t100k/dir{d:03d}/file_{f:04d}.txt", "w").close()
if not os.path.isdir(f"{work}/t80k"):
    os.makedirs(f"{work}/t80k")
    for f in range(80000):
        with open(f"{work}/t80k/f{f:06d}.dat", "wb") as out:
            out.write(b"x" * random.randint(1, 2000))
if not os.path.isdir(f"{work}/t20k"):
    blob = os.urandom(1 << 20)
    for d in range(200):
        os.makedirs(f"{work}/t20k/d{d:03d}")
        for f in range(100):
            n = random.randint(1, 75000)
            o = random.randint(0, len(blob) - n)
            with open(f"{work}/t20k/d{d:03d}/f{f:03d}.bin", "wb") as out:
                out.write(blob[o:o + n])
    os.makedirs(f"{work}/t20k/big")
    for i in range(12):
        with open(f"{work}/t20k/big/large{i:02d}.bin", "wb") as out:
            for _ in range(64):
                out.write(blob)
EOF

# Wall seconds and peak KiB of one run. Every run starts alike: no earlier image to replace and nothing
# of the last run's output still waiting to reach the disk.
measure() {
  local log="$work/out/time.txt"
  rm -f "$work/out/g.iso" "$work/out/m.iso" "$work/out/c.bin"
  sync
  /usr/bin/time -v -o "$log" taskset -c 2-7 "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  local wall peak
  wall=$(awk -F': ' '/Elapsed/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s}' "$log")
  peak=$(awk -F': ' '/Maximum resident/ {print $2}' "$log")
  echo "$wall $peak"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

for tree in t100k t80k t20k; do
  : >"$work/out/$tree.runs"
  for ((r = 1; r <= runs; ++r)); do
    read -r gw gp < <(measure genisoimage -quiet -J -r -o "$work/out/g.iso" "$work/$tree")
    read -r mw mp < <(measure "$mkdataimage" --no-check "$work/$tree" "$work/out/m.iso")
    read -r cw _ < <(measure sh -c 'find "$1" -type f -print0 | xargs -0 cat >"$2"' sh "$work/$tree" "$work/out/c.bin")
    ratio=$(awk -v m="$mw" -v g="$gw" 'BEGIN {printf "%.2f", m / g}')
    copy=$(awk -v m="$mw" -v c="$cw" 'BEGIN {printf "%.2f", (c > 0 ? m / c : 0)}')
    echo "$tree run $r: mkdataimage $mw s $mp KiB, genisoimage $gw s $gp KiB, cat $cw s, ratio $ratio, to cat $copy" |
      tee -a "$work/out/$tree.runs"
  done
  echo "$tree median: ratio $(awk '{print $(NF-3)}' "$work/out/$tree.runs" | tr -d , | median)," \
       "to cat $(awk '{print $NF}' "$work/out/$tree.runs" | median)," \
       "mkdataimage $(awk '{print $7}' "$work/out/$tree.runs" | median) KiB," \
       "genisoimage $(awk '{print $12}' "$work/out/$tree.runs" | median) KiB"
  rm -f "$work/out/g.iso" "$work/out/m.iso" "$work/out/c.bin"
done
