#!/usr/bin/env bash
# The long run of the fuzzer of hostile pipe clients against the log server, in a throwaway Wine
# prefix of its own. Build first (scripts/build.sh).
#   scripts/fuzz-pipe.sh [seed] [minutes]      defaults: seed 1, 30 minutes
# Rounds run until the time is used up; each prints what it tried, and the last line gives the
# figures of the whole run (rounds, connections, messages, well-behaved lines, faults, time).
# The exit status is 0 when no round found a fault.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seed="${1:-1}"
minutes="${2:-30}"
wine="$root/build/x64/kit-wine.sh"
fuzzer="$root/build/x64/bin/pipe_client_fuzz.exe"
[ -x "$wine" ] && [ -f "$fuzzer" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }

export KIT_WINEPREFIX="${KIT_WINEPREFIX:-${TMPDIR:-/tmp}/kit-fuzz-pipe.$$}"
"$wine" --init
trap '"$wine" --kill; rm -rf "$KIT_WINEPREFIX"' EXIT
trap 'exit 130' INT TERM
# A round count no run reaches: the time budget ends it.
"$wine" "$fuzzer" "$seed" 1000000 "$((minutes * 60))"
