#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs every test (under Wine): the x86-64 tests,
# then the 32-bit ones; the last line counts both ("N passed, N failed").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$root/build/x64"
# The release test (release_test) leaves its signed setup folder here; none from an earlier run.
signed_kit="$root/build/x64/release-test/signed-kit"
rm -rf "$root/build/x64/release-test"
ctest --output-on-failure -j "${KIT_JOBS:-2}" "$@"

# --- 32-bit tests: the shipped x86 programs, run in the WoW64 environment (scripts/wow64-tests.sh):
# the signed release's when the release test ran, else out/kit. Their failure fails this script;
# where the environment cannot be had they are reported SKIPPED. Its last line counts the tests
# of both runs.
if [ -d "$signed_kit" ]; then
  export KIT_SHIPPED_DIR="$signed_kit"
fi
"$root/scripts/wow64-tests.sh" --after "$root/build/x64"
