#!/bin/sh
# The registry fuzzer's long run, in a throwaway Wine prefix of its own (after scripts/build.sh):
#   tests/fuzz/run-registry-fuzz.sh [SECONDS [SEED]]      default: 1800 s, a seed from the clock
# Prints every failed iteration (with the options that replay it) and a closing line with the
# figures: iterations, keys and values planted, failures, time. Exits non-zero on any failure.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-1800}"
seed="${2:-$(date +%s)}"
build="$root/build/x64"
export KIT_WINEPREFIX="${KIT_WINEPREFIX:-/tmp/kit-registry-fuzz.$$}"

windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

"$build/kit-wine.sh" --init
trap '"$build/kit-wine.sh" --kill; rm -rf "$KIT_WINEPREFIX"' EXIT
status=0
KIT_BIN_DIR="$(windows_path "$build/bin")" KIT_FIXTURE_DIR="$(windows_path "$build/fixtures")" \
  "$build/kit-wine.sh" "$build/bin/cleanup_registry_fuzz.exe" --seed "$seed" --seconds "$seconds" || status=$?
exit "$status"
