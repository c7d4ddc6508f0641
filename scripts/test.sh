#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs every test under Wine: the x86-64 tests and
# the 32-bit ones (scripts/wow64-tests.sh). Both halves always run. The release test, and after it
# the 32-bit set, which runs the setup folder that the release test signed, run beside the other
# x86-64 tests (they share neither a Wine prefix nor a Wine); their output follows the x86-64
# output. The last line counts the test cases of both halves ("N passed, N failed[, N skipped]",
# scripts/test-count.py); the exit status is non-zero when either half failed. Extra arguments go
# to the CTest run of the other x86-64 tests.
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

# The release test leaves its signed setup folder here; none from an earlier run.
signed_kit="$x64/release-test/signed-kit"
beside_log="$x64/release-and-32-bit.log"
beside_status="$x64/release-and-32-bit.status"
rm -rf "$x64/test-results" "$x64"/junit*.xml "$x64/release-test" "$beside_log" "$beside_status"
mkdir -p "$x64/test-results"

# The release test, then the 32-bit set on what it signed (on out/kit when it signed nothing).
(
  release_status=0
  # From its own folder of the tree, so that the two CTest runs keep their logs apart.
  ctest --test-dir "$x64/tests/release" --output-on-failure --output-junit "$x64/junit-release.xml" ||
    release_status=1
  [ -d "$signed_kit" ] && export KIT_SHIPPED_DIR="$signed_kit"
  x86_status=0
  "$root/scripts/wow64-tests.sh" || x86_status=$?
  echo "$release_status $x86_status" >"$beside_status"
) >"$beside_log" 2>&1 &
beside=$!
# A background job ignores the terminal's interrupt: take it down with this script.
trap 'trap - INT TERM; kill -- 0 2>/dev/null; exit 130' INT TERM

echo "=== x86-64 tests ==="
x64_status=0
(cd "$x64" && ctest -E '^release_test$' --output-on-failure -j "${KIT_JOBS:-2}" --output-junit "$x64/junit.xml" "$@") ||
  x64_status=1

wait "$beside"
echo
echo "=== the release test, then the 32-bit tests ==="
cat "$beside_log"
read -r release_status x86_status <"$beside_status" 2>/dev/null || { release_status=1; x86_status=1; }
status=$x64_status
x64_count=("$x64")
if [ "$release_status" -ne 0 ]; then
  status=1
  [ -f "$x64/junit-release.xml" ] || x64_count+=(--failed 1)  # the release test left no report
fi
case "$x86_status" in
  0) closing "$status" "${x64_count[@]}" "$x86" ;;
  77) closing "$status" "${x64_count[@]}" --skipped "$(cat "$x86/skipped-count" 2>/dev/null || echo 0)" ;;
  *) [ -f "$x86/junit.xml" ] && closing 1 "${x64_count[@]}" "$x86"
     closing 1 "${x64_count[@]}" --failed 1 ;;  # the 32-bit set could not run: one failure for it
esac
