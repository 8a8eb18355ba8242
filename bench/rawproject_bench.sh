#!/usr/bin/env bash
# Opening track-image projects of growing size: 99 track-image jobs whose sections grow from about 1 MB to
# 8 MB in all (comment lines between their keys), each opened as File Open does (projbench --open).
#   bench/rawproject_bench.sh BUILD_DIR WORK_DIR
# Prints the size and the open time of each; the time should grow with the size, not with size times jobs.
set -euo pipefail
build=${1:?usage: rawproject_bench.sh BUILD_DIR WORK_DIR}
work=${2:?usage: rawproject_bench.sh BUILD_DIR WORK_DIR}
mkdir -p "$work"
head -c $((2048 * 16)) /dev/zero >"$work/track.iso"
for mb in 1 2 4 8; do
  project="$work/raw$mb.cpj"
  python3 - "$project" "$work/track.iso" "$mb" <<'PY'
import sys
project, track, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
jobs = 99
filler = ";" + "x" * 98 + "\r\n"
per_job = mb * 1000 * 1000 // jobs // len(filler)
with open(project, "w", newline="") as out:
    out.write("[Tessaro Project]\r\nPlugin=RAW\r\n")
    for n in range(1, jobs + 1):
        out.write(f"Job{n}=RAW {n}\r\n")
    for n in range(1, jobs + 1):
        out.write(f"\r\n[RAW {n:x}]\r\nFile={track}\r\n" + filler * per_job +
                  "Start Block=0\r\nBlock Count=10\r\nTrack Mode=1\r\nData Mode=1\r\n")
PY
  size=$(stat -c %s "$project")
  result=$("$build/bench/projbench" --open "$project" "$work/out$mb.cpj" | grep '^open ')
  echo "$size bytes: $result"
done
