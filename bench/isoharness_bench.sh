#!/usr/bin/env bash
# Benchmark of the ISO formatter through isoharness against genisoimage, xorriso and a plain copy of the
# same files (the floor). Usage: bench/isoharness_bench.sh BUILD_DIR [WORK_DIR [OUT_DIR]]
# The tree (WORK_DIR, generated once): 20,000 files of 1 to 75,000 bytes in 200 folders plus 12 files of
# 64 MiB, about 1.5 GB.
# The images go to OUT_DIR (default a tmpfs folder) so that the figures compare the programs, not the
# disc's write-back; each output is removed after its run.
set -euo pipefail
build=${1:?build folder}
work=${2:-/tmp/isoharness-bench}
out=${3:-/dev/shm/isoharness-bench}
harness=$build/bench/isoharness
src=$work/tree
mkdir -p "$work" "$out"

if [ ! -f "$src/.complete" ]; then
  rm -rf "$src"
  mkdir -p "$src"
  for d in $(seq -w 0 199); do
    mkdir -p "$src/folder$d"
    for f in $(seq -w 0 99); do
      head -c $(( (10#$d * 100 + 10#$f) * 7919 % 75000 + 1 )) /dev/urandom > "$src/folder$d/file$f.dat"
    done
  done
  mkdir -p "$src/large"
  for i in $(seq -w 1 12); do head -c $((64 << 20)) /dev/urandom > "$src/large/part$i.bin"; done
  touch "$src/.complete"
fi

measure() {  # name command...
  local name=$1
  shift
  sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2>&1
  read -r secs kb < "$work/time.txt"
  printf "%-28s %8s s %10s KiB peak %14s bytes\n" "$name" "$secs" "$kb" "$(stat -c %s "$out/result")"
  rm -f "$out/result"
}

copy_floor() { find "$src" -type f ! -name .complete -print0 | sort -z | xargs -0 cat > "$out/result"; }
# cat allocates its buffer anew for every file; above glibc's mmap threshold that is an mmap and munmap per
# file, which costs more than the copy itself for small files on some kernels. The second floor keeps the
# buffer on the heap.
copy_floor_heap() { GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304 copy_floor; }
export -f copy_floor copy_floor_heap
export src out

# Warm the page cache once so that every run reads the same way.
cat $(find "$src" -type f) > /dev/null 2>&1 || true
for run in 1 2 3; do
  echo "run $run"
  measure "cat (copy floor)" bash -c copy_floor
  measure "cat, buffer on the heap" bash -c copy_floor_heap
  measure "isoharness -J" "$harness" -J "$src" "$out/result"
  measure "isoharness -J -U" "$harness" -J -U "$src" "$out/result"
  measure "genisoimage -J -r" genisoimage -quiet -J -r -o "$out/result" "$src"
  measure "xorriso -as mkisofs -J -r" xorriso -as mkisofs -quiet -J -r -o "$out/result" "$src"
done
rmdir "$out" 2>/dev/null || true
