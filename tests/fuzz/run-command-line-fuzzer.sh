#!/bin/sh
# The long run of the command-line fuzzer: several seeds, each for a time budget, in a throwaway
# Wine prefix of its own. Run it after scripts/build.sh; it prints each seed's line and a total.
#
#   tests/fuzz/run-command-line-fuzzer.sh [SECONDS PER SEED] [FIRST SEED] [NUMBER OF SEEDS]
#
# Exit status 0 when every input of every seed passed. A crash ends that seed's run with the
# program's failure; its seed and the input number before it reproduce it with --count.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
first="${2:-1}"
seeds="${3:-10}"
fuzzer="$root/build/x64/bin/command_line_fuzzer.exe"
[ -f "$fuzzer" ] || { echo "$fuzzer is missing: run scripts/build.sh first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'KIT_WINEPREFIX="$work/prefix" "$root/build/x64/kit-wine.sh" --kill; rm -rf "$work"' EXIT
export KIT_WINEPREFIX="$work/prefix"
"$root/build/x64/kit-wine.sh" --init || { echo "cannot make a Wine prefix" >&2; exit 2; }

status=0
seed="$first"
last=$((first + seeds - 1))
while [ "$seed" -le "$last" ]; do
  "$root/build/x64/kit-wine.sh" "$fuzzer" --seed "$seed" --seconds "$seconds" --count 1000000000 >"$work/run" 2>&1
  code=$?
  cat "$work/run"
  cat "$work/run" >>"$work/figures"
  if [ "$code" -ne 0 ]; then
    echo "seed $seed: FAILED with exit code $code"
    status=1
  fi
  seed=$((seed + 1))
done
awk '/^command-line fuzzer:/ {
       inputs += $5; time += $8; failed += $(NF-1); runs++
       for (i = 1; i < NF; i++) if ($i == "slowest" && $(i + 1) > slowest) slowest = $(i + 1)
     }
     END { printf "total: %d seeds, %d inputs in %.0f s, slowest input %.3f s, %d failed\n",
                  runs, inputs, time, slowest, failed }' "$work/figures"
exit "$status"
