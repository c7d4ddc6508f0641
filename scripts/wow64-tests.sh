#!/usr/bin/env bash
# The 32-bit tests: the shipped setup folder out/kit run as users run it, on 64-bit Windows (WoW64)
# and on 32-bit Windows, and the unit tests whose code paths differ in the 32-bit build. Builds
# the i686 test tree (preset mingw-x86-tests, build/x86-tests) on the host and runs its 32-bit
# test set with CTest inside the WoW64 environment (scripts/wow64-env.sh), which it builds on
# first use (a few minutes; cached outside the checkout).
#
#   wow64-tests.sh [--after TREE] [CTEST ARGS...]
#
# Needs out/kit and the x86-64 tree build/x64 with its demo package (scripts/build.sh makes both).
# KIT_SHIPPED_DIR names another setup folder to run instead of out/kit (scripts/test.sh gives the
# signed release of its release test).
# With --after, the closing line also counts the tests of the CTest run that TREE had just before
# (scripts/test.sh gives its x86-64 tree), so that the last line speaks for the whole test run.
# Exit status: 0 when no test counted in the closing line failed, the 32-bit tests having passed
# or been SKIPPED (the environment cannot be had here, or KIT_WOW64_TESTS=off); 1 otherwise, and
# when the 32-bit tests could not be built.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${KIT_JOBS:-2}"
tree=build/x86-tests
readonly CANNOT_HAVE=77

earlier_tree=""
if [ "${1:-}" = "--after" ]; then
  earlier_tree="$2"; shift 2
fi

# Passed tests of the CTest run that a tree had last (CTest counts its skipped tests as passed).
earlier_counts() {  # prints "passed failed"
  local log="$earlier_tree/Testing/Temporary/LastTest.log"
  if [ -z "$earlier_tree" ] || [ ! -f "$log" ]; then echo "0 0"; return; fi
  echo "$(grep -c '^Test Passed\.$' "$log") $(grep -c '^Test Failed\.$' "$log")"
}

# The closing line: "N passed, N failed" (", N skipped"), alone on the last line.
close() {  # <passed> <failed> <skipped>
  local counts passed failed
  counts="$(earlier_counts)"
  passed=$(( $1 + ${counts% *} ))
  failed=$(( $2 + ${counts#* } ))
  total_failed=$failed
  echo
  if [ "$3" -gt 0 ]; then
    echo "$passed passed, $failed failed, $3 skipped"
  else
    echo "$passed passed, $failed failed"
  fi
}

skip() {  # <reason> <number of tests>
  echo
  echo "32-bit tests SKIPPED ($2 tests not run): $1"
  close 0 0 "$2"
  [ "$total_failed" -eq 0 ]
  exit
}

fail() {
  echo "32-bit tests FAILED: $*" >&2
  close 0 1 0
  exit 1
}

shipped="${KIT_SHIPPED_DIR:-$root/out/kit}"
echo "=== 32-bit tests (i686 build, WoW64 environment) of $shipped ==="
for needed in "$shipped"/{Stagehand.exe,Quillmark.dll,Sweeper32.exe,Sweeper64.exe} \
    build/x64/demo/OrvaneTavi.msi build/x64/demo/setup-extras/vcredist_x64.exe; do
  [ -f "$needed" ] || fail "$needed is missing (run scripts/build.sh first)"
done
cmake --preset mingw-x86-tests -DKIT_SHIPPED_DIR="$shipped" >/dev/null ||
  fail "the i686 test tree cannot be configured"
cmake --build --preset mingw-x86-tests --target wow64_tests -j "$jobs" || fail "the i686 tests do not build"
regex="$(cat "$tree/wow64-tests.regex")"
count="$(ctest --test-dir "$tree" -N -R "$regex" | sed -n 's/^Total Tests: //p')"

if [ "${KIT_WOW64_TESTS:-on}" = off ]; then
  skip "turned off with KIT_WOW64_TESTS=off" "$count"
fi
status=0
scripts/wow64-env.sh --build || status=$?
[ "$status" -eq "$CANNOT_HAVE" ] && skip "the WoW64 environment cannot be had on this machine (reason above)" "$count"
[ "$status" -eq 0 ] || fail "the WoW64 environment could not be built"

started=$SECONDS
junit="$tree/wow64-junit.xml"
rm -f "$junit"
status=0
scripts/wow64-env.sh ctest --test-dir "$tree" -R "$regex" --output-on-failure -j "$jobs" \
  --output-junit "$root/$junit" "$@" || status=$?
echo "32-bit tests took $((SECONDS - started)) s"

# Counts of this run from CTest's JUnit report (its skipped tests are not counted as passed).
attribute() { grep -o "\\b$1=\"[0-9]*\"" "$junit" | head -n1 | tr -dc 0-9; }
if [ ! -f "$junit" ]; then
  fail "CTest left no report (exit status $status)"
fi
total="$(attribute tests)"; failures="$(attribute failures)"; skipped="$(attribute skipped)"
disabled="$(attribute disabled)"
skipped=$(( ${skipped:-0} + ${disabled:-0} ))
failures=${failures:-0}
if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ]; then
  failures=1  # CTest failed without a failed test (a fixture, a time-out of the whole run)
fi
close $(( ${total:-0} - failures - skipped )) "$failures" "$skipped"
[ "$status" -eq 0 ] && [ "$total_failed" -eq 0 ]
