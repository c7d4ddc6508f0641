#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs every test (under Wine), ending with
# CTest's summary line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$root/build/x64"
ctest --output-on-failure -j "${KIT_JOBS:-2}" "$@"
