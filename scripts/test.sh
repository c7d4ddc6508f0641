#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs every test under Wine: the x86-64 tests and
# the 32-bit ones (scripts/wow64-tests.sh). Both halves always run. The release test and the
# 32-bit set run beside the other x86-64 tests (they share neither a Wine prefix nor a Wine); the
# 32-bit set's shipped-kit tests run the setup folder that the release test signs, as soon as that
# is signed. Their output follows the x86-64 output. The checks that need no Wine (the clang builds
# and the static analysis, scripts/checks.sh) run beside them too, at a lower priority, each one
# case of the closing count; their output comes last. Each phase boundary prints the time since the
# start ("[+N s]"). The last line counts the test cases of both halves ("N passed, N failed[, N
# skipped]", scripts/test-count.py); the exit status is non-zero when either half failed. Extra
# arguments go to the CTest run of the other x86-64 tests (the release test is not among them: it
# has a test folder of its own).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
x64="$root/build/x64"
x86="$root/build/x86"
suite="$x64/release-suite"
checks="$root/build/checks"
KIT_TEST_STARTED="$(date +%s)"

# Variables of the by-hand recipes in docs/developing.md would point this run at another prefix,
# setup folder or program folder: the run sets its own.
unset KIT_WINEPREFIX KIT_SHIPPED_DIR KIT_BIN_DIR KIT_FIXTURE_DIR KIT_SOURCE_DIR WINEPREFIX

phase() {
  echo "[+$(($(date +%s) - KIT_TEST_STARTED)) s] $*"
}

closing() {  # <status> [test-count arguments...]: the closing line, then the verdict
  local status="$1"; shift
  echo
  phase "all tests ended"
  python3 "$root/scripts/test-count.py" "$@" || status=1
  exit "$status"
}

# No report of an earlier run may be counted for this one.
beside_log="$x64/release-and-32-bit.log"
beside_status="$x64/release-and-32-bit.status"
rm -rf "$x64/test-results" "$x64"/junit*.xml "$x64/release-test" "$x64"/release-test.log* "$suite/junit.xml" \
  "$beside_log" "$beside_status" "$x86/test-results" "$x86/junit.xml" "$x86/skipped-count" "$checks"

phase "installing what is missing"
if ! "$root/scripts/install-deps.sh"; then
  echo "The kit's tools could not be installed: no test ran." >&2
  echo
  echo "0 passed, 1 failed"
  exit 1
fi
phase "building"
if ! "$root/scripts/build.sh"; then
  echo "The kit could not be built: no test ran." >&2
  echo
  echo "0 passed, 1 failed"
  exit 1
fi
phase "built"
mkdir -p "$x64/test-results" "$x86/test-results" "$checks"

# The clang builds and the static analysis: a few CPU minutes at most that need no Wine, behind
# the tests in the processor's queue.
(
  phase "the clang builds and the analysis start"
  nice -n 10 "$root/scripts/checks.sh" "$checks"
  phase "the clang builds and the analysis ended"
) >"$checks/checks.log" 2>&1 &
checks_pid=$!

# The release test, and beside it the 32-bit set, whose shipped-kit tests run the setup folder
# that the release test signs as soon as it is signed (the release test goes on with its fresh
# build meanwhile; without a signed folder they fail).
signed_kit="$x64/release-test/signed-kit"
release_log="$x64/release-test.log"
(
  phase "the release test starts"
  (
    ctest --test-dir "$suite" --no-tests=error --output-on-failure --output-junit "$suite/junit.xml"
    echo $? >"$release_log.status.new" && mv "$release_log.status.new" "$release_log.status"
    phase "the release test ended"
  ) >"$release_log" 2>&1 &
  release=$!
  x86_status=0
  KIT_SHIPPED_DIR="$signed_kit" KIT_SHIPPED_READY="$signed_kit.ready" KIT_SHIPPED_GIVE_UP="$release_log.status" \
    "$root/scripts/wow64-tests.sh" || x86_status=$?
  phase "the 32-bit tests ended"
  wait "$release"
  cat "$release_log"
  release_status="$(cat "$release_log.status" 2>/dev/null || echo 1)"
  [ "$release_status" -eq 0 ] || release_status=1
  echo "$release_status $x86_status" >"$beside_status"
) >"$beside_log" 2>&1 &
beside=$!

kill_tree() {  # <pid>: the process and everything it started, and nothing else
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null
}
# A background job ignores the terminal's interrupt: take it down with this script.
trap 'trap - INT TERM; kill_tree "$beside"; kill_tree "$checks_pid"; exit 130' INT TERM

phase "the x86-64 tests start"
x64_status=0
(cd "$x64" && ctest --no-tests=error --output-on-failure -j "${KIT_JOBS:-2}" --output-junit "$x64/junit.xml" "$@") ||
  x64_status=1
phase "the x86-64 tests ended"

wait "$beside"
echo
echo "=== the 32-bit tests, then the release test ==="
cat "$beside_log"
wait "$checks_pid"
echo
echo "=== the clang builds and the static analysis ==="
cat "$checks/checks.log"
read -r release_status x86_status <"$beside_status" 2>/dev/null || { release_status=1; x86_status=1; }
status=$x64_status
count=("$x64" "$suite" "$checks")
[ "$release_status" -eq 0 ] || status=1
case "$x86_status" in
  0) closing "$status" "${count[@]}" "$x86" ;;
  # Skipped: never in CI, where wow64-tests.sh fails instead.
  77) closing "$status" "${count[@]}" --skipped "$(cat "$x86/skipped-count" 2>/dev/null || echo 0)" ;;
  *) [ -f "$x86/junit.xml" ] && closing 1 "${count[@]}" "$x86"
     closing 1 "${count[@]}" --failed 1 ;;  # the 32-bit set could not run: one failure for it
esac
