#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs every test under Wine: the x86-64 tests, then
# the 32-bit ones (scripts/wow64-tests.sh). Both halves always run. The last line counts the test
# cases of both ("N passed, N failed[, N skipped]", scripts/test-count.py); the exit status is
# non-zero when either half failed. Extra arguments go to the x86-64 CTest run.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
x64="$root/build/x64"
x86="$root/build/x86-tests"
started=$SECONDS

closing() {  # <status> [test-count arguments...]: the closing line, then the verdict
  local status="$1"; shift
  echo
  echo "Tests took $((SECONDS - started)) s"
  python3 "$root/scripts/test-count.py" "$@" || status=1
  exit "$status"
}

if ! "$root/scripts/install-deps.sh" || ! "$root/scripts/build.sh"; then
  echo "The kit could not be set up or built: no test ran." >&2
  echo
  echo "0 passed, 1 failed"
  exit 1
fi

echo "=== x86-64 tests ==="
# The release test (release_test) leaves its signed setup folder here; none from an earlier run.
signed_kit="$x64/release-test/signed-kit"
rm -rf "$x64/test-results" "$x64/junit.xml" "$x64/release-test"
mkdir -p "$x64/test-results"
x64_status=0
(cd "$x64" && ctest --output-on-failure -j "${KIT_JOBS:-2}" --output-junit "$x64/junit.xml" "$@") || x64_status=1

# The 32-bit tests run the signed release of the release test when it ran, else out/kit.
if [ -d "$signed_kit" ]; then
  export KIT_SHIPPED_DIR="$signed_kit"
fi
x86_status=0
"$root/scripts/wow64-tests.sh" || x86_status=$?
status=$x64_status
case "$x86_status" in
  0) closing "$status" "$x64" "$x86" ;;
  77) closing "$status" "$x64" --skipped "$(cat "$x86/skipped-count" 2>/dev/null || echo 0)" ;;
  *) [ -f "$x86/junit.xml" ] && closing 1 "$x64" "$x86"
     closing 1 "$x64" --failed 1 ;;  # the 32-bit set could not run: one failure for it
esac
