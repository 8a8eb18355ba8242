#!/usr/bin/env bash
# scripts/watch-run on a run that outlives its limit: each process of the run is named with its open files
# (a program left in a session of its own included), a process of the machine outside the run is neither
# named nor ended, and nothing of the run is left afterwards.
set -u
watch=$1
tag="watch-run-test-$$"

# The processes whose command line holds the name (a pattern that does not match its own text, so that
# the grep is not one of them), one id a line.
holding() {
  grep -las -- "${1%?}[${1: -1}]" /proc/[0-9]*/cmdline | sed 's|/proc/\([0-9]*\)/cmdline|\1|'
}

(exec -a "$tag-bystander" sleep 300) &
bystander=$!
out=$("$watch" 2 bash -c "setsid bash -c 'exec -a $tag-orphan sleep 300' & (exec -a $tag-child sleep 300) &
                            exec -a $tag-main sleep 300" 2>&1)
rc=$?
fail=0
[ "$rc" = 143 ] || [ "$rc" = 137 ] || { echo "the run was not ended: exit $rc"; fail=1; }
for name in orphan child main; do
  grep -q -- "$tag-$name" <<<"$out" || { echo "$name not named"; fail=1; }
done
grep -q "open files:" <<<"$out" || { echo "no open files listed"; fail=1; }
grep -q -- "$tag-bystander" <<<"$out" && { echo "a process outside the run was named"; fail=1; }
for ((i = 0; i < 100; i++)); do
  left=$(holding "$tag-orphan"; holding "$tag-child"; holding "$tag-main")
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] || { echo "left running: $left"; fail=1; }
kill -0 "$bystander" 2>/dev/null || { echo "the process outside the run was ended"; fail=1; }
kill "$bystander" 2>/dev/null
[ "$fail" = 0 ] || { echo "--- watch-run said:"; echo "$out"; }
exit "$fail"
