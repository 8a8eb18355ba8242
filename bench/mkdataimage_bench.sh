#!/usr/bin/env bash
# Paired runs of mkdataimage (the tool's own source check left out) and genisoimage on three trees, each pair
# beside the time of copying the tree's files into one file with cat (the speed of moving the bytes) and of a
# bare walk of the tree that examines every entry (find TREE -printf '%s %T@\n'):
#   bench/mkdataimage_bench.sh BUILD_DIR WORK_DIR [RUNS [TREE...]]
# Makes the trees in WORK_DIR when missing (100,000 empty files in 500 folders; 80,000 files of 1 to 2,000
# bytes in one folder; 20,000 files of 1 to 75,000 bytes in 200 folders and 12 files of 64 MiB), then runs
# genisoimage -quiet -J -r, mkdataimage --no-check, the cat copy and the walk one after the other, RUNS times
# (default 5), each under /usr/bin/time -v on cores 2-7, output to WORK_DIR/out (removed and the disk synced
# before each run). Prints one line per run (wall seconds, CPU seconds in brackets, peak memory) and the
# medians, with mkdataimage's ratios to genisoimage, to the copy and to the walk. TREE (t100k, t80k, t20k)
# names the trees to run, all three by default; only those are made.
# Then, per tree, the CPU time (user and system) of mkdataimage and of the walk pinned to one core (core 3,
# or CPU_CORE), alternating, RUNS times each: the least of each and their ratio, the figure that holds on a
# machine that other work shares (wall time there is mostly waiting, and the least CPU time the least
# disturbed). With REFERENCE=path of an earlier mkdataimage, both build each tree's image under one fixed
# clock (faketime) and the bench fails when the images differ.
set -euo pipefail

usage="usage: mkdataimage_bench.sh BUILD_DIR WORK_DIR [RUNS [TREE...]]"
build=${1:?$usage}
work=${2:?$usage}
runs=${3:-5}
shift $(($# < 3 ? $# : 3))
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(t100k t80k t20k)
mkdataimage="$build/bench/mkdataimage"
command -v genisoimage >/dev/null || { echo "genisoimage is missing" >&2; exit 1; }
reference=${REFERENCE:-}
if [ -n "$reference" ]; then
  [ -x "$reference" ] || { echo "REFERENCE $reference is no program" >&2; exit 1; }
  command -v faketime >/dev/null || { echo "faketime is missing (needed with REFERENCE)" >&2; exit 1; }
fi
core=${CPU_CORE:-3}
mkdir -p "$work/out"

python3 - "$work" "${trees[@]}" <<'EOF'
import os, random, sys
work = sys.argv[1]
wanted = set(sys.argv[2:])
random.seed(1)
if "t100k" in wanted and not os.path.isdir(f"{work}/t100k"):
    for d in range(500):
        os.makedirs(f"{work}/t100k/dir{d:03d}")
        for f in range(200):
            open(f"{work}/t100k/dir{d:03d}/file_{f:04d}.txt", "w").close()
if "t80k" in wanted and not os.path.isdir(f"{work}/t80k"):
    os.makedirs(f"{work}/t80k")
    for f in range(80000):
        with open(f"{work}/t80k/f{f:06d}.dat", "wb") as out:
            out.write(b"x" * random.randint(1, 2000))
if "t20k" in wanted and not os.path.isdir(f"{work}/t20k"):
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

# Wall seconds, CPU seconds (user and system) and peak KiB of one run. Every run starts alike: no earlier
# image to replace and nothing of the last run's output still waiting to reach the disk.
measure() {
  local log="$work/out/time.txt"
  rm -f "$work/out/g.iso" "$work/out/m.iso" "$work/out/c.bin"
  sync
  /usr/bin/time -v -o "$log" taskset -c 2-7 "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  local wall cpu peak
  wall=$(awk -F': ' '/Elapsed/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s}' "$log")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$log")
  peak=$(awk -F': ' '/Maximum resident/ {print $2}' "$log")
  echo "$wall $cpu $peak"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
# The median of the named field ("name=value") of the runs' lines.
field() { grep -o " $1=[0-9.]*" "$2" | cut -d= -f2 | median; }

for tree in "${trees[@]}"; do
  : >"$work/out/$tree.runs"
  for ((r = 1; r <= runs; ++r)); do
    read -r gw gc gp < <(measure genisoimage -quiet -J -r -o "$work/out/g.iso" "$work/$tree")
    read -r mw mc mp < <(measure "$mkdataimage" --no-check "$work/$tree" "$work/out/m.iso")
    read -r cw cc _ < <(measure sh -c 'find "$1" -type f -print0 | xargs -0 cat >"$2"' sh "$work/$tree" "$work/out/c.bin")
    read -r ww wc _ < <(measure find "$work/$tree" -printf '%s %T@\n')
    echo "$tree run $r: mkdataimage $mw s ($mc s CPU) $mp KiB, genisoimage $gw s ($gc s CPU) $gp KiB," \
         "cat $cw s ($cc s CPU), walk $ww s ($wc s CPU):" \
         "mkdataimage/genisoimage=$(ratio "$mw" "$gw") to_cat=$(ratio "$mw" "$cw") to_walk=$(ratio "$mw" "$ww")" \
         "cpu_to_cat=$(ratio "$mc" "$cc") cpu_to_walk=$(ratio "$mc" "$wc") mkdataimage_kib=$mp genisoimage_kib=$gp" |
      tee -a "$work/out/$tree.runs"
  done
  runsFile="$work/out/$tree.runs"
  echo "$tree median: to genisoimage $(field mkdataimage/genisoimage "$runsFile"), to cat $(field to_cat "$runsFile")" \
       "(CPU $(field cpu_to_cat "$runsFile")), to the walk $(field to_walk "$runsFile") (CPU $(field cpu_to_walk "$runsFile")),"  \
       "mkdataimage $(field mkdataimage_kib "$runsFile") KiB, genisoimage $(field genisoimage_kib "$runsFile") KiB"
  rm -f "$work/out/g.iso" "$work/out/m.iso" "$work/out/c.bin"

  # CPU seconds pinned to one core: the least of RUNS alternating runs of each.
  cpuBuild="" cpuWalk=""
  for ((r = 1; r <= runs; ++r)); do
    rm -f "$work/out/m.iso"
    /usr/bin/time -f '%U %S' -o "$work/out/cpu.txt" taskset -c "$core" "$mkdataimage" --no-check "$work/$tree" "$work/out/m.iso" >/dev/null 2>&1 ||
      { echo "failed: mkdataimage on $tree" >&2; exit 1; }
    cpuBuild+=" $(awk '{printf "%.2f", $1 + $2}' "$work/out/cpu.txt")"
    /usr/bin/time -f '%U %S' -o "$work/out/cpu.txt" taskset -c "$core" find "$work/$tree" -printf '%s %T@\n' >/dev/null
    cpuWalk+=" $(awk '{printf "%.2f", $1 + $2}' "$work/out/cpu.txt")"
  done
  leastBuild=$(echo $cpuBuild | tr ' ' '\n' | sort -n | head -1)
  leastWalk=$(echo $cpuWalk | tr ' ' '\n' | sort -n | head -1)
  echo "$tree CPU on core $core, least of $runs: mkdataimage $leastBuild s (${cpuBuild# }), walk $leastWalk s (${cpuWalk# }):" \
       "build CPU / walk CPU $(ratio "$leastBuild" "$leastWalk")"
  rm -f "$work/out/m.iso" "$work/out/cpu.txt"

  # The images of this build and of the reference, under one fixed clock, byte for byte.
  if [ -n "$reference" ]; then
    for side in new ref; do
      rm -rf "$work/out/$side"
      mkdir -p "$work/out/$side"
      program=$mkdataimage
      [ "$side" = ref ] && program=$reference
      faketime -f '@2026-12-16 10:00:00 x0' "$program" --no-check "$work/$tree" "$work/out/$side/image.iso" >/dev/null 2>&1 || true
    done
    if ! [ -f "$work/out/new/image.iso" ] || ! cmp -s "$work/out/new/image.iso" "$work/out/ref/image.iso"; then
      echo "$tree: the image differs from the reference's" >&2
      exit 1
    fi
    echo "$tree: the image is byte for byte the reference's"
    rm -rf "$work/out/new" "$work/out/ref"
  fi
done
