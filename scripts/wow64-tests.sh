#!/usr/bin/env bash
# The 32-bit tests: the shipped setup folder out/kit run as users run it, on 64-bit Windows (WoW64)
# and on 32-bit Windows, and the unit tests whose code paths differ in the 32-bit build. Builds
# the 32-bit test set in the i686 tree (preset mingw-x86, build/x86, which also builds the shipped
# 32-bit files) on the host and runs it with CTest inside the WoW64 environment
# (scripts/wow64-env.sh), which it builds on first use (a few minutes; cached outside the checkout).
#
#   wow64-tests.sh [CTEST ARGS...]
#
# Needs out/kit and the x86-64 tree build/x64 with its demo package (scripts/build.sh makes both).
# KIT_SHIPPED_DIR names another setup folder to run instead of out/kit (scripts/test.sh gives the
# signed release of its release test). With KIT_SHIPPED_READY (a file whose appearance says that
# the folder is complete) and KIT_SHIPPED_GIVE_UP (one that says it will not be), the set starts
# at once and only the shipped-kit tests wait for the folder.
# Writes CTest's JUnit report to build/x86/junit.xml and the GoogleTest programs' reports to
# build/x86/test-results, and ends with the count of this run's test cases.
# Exit status: 0 when every test passed; 77 when the tests were SKIPPED (the environment cannot be
# had here, or KIT_WOW64_TESTS=off), with the number of tests not run in build/x86/skipped-count;
# 1 otherwise, and when the 32-bit tests could not be built. In CI (CI set to anything but empty,
# false, 0 or no) they are required: an environment that cannot be had is a failure, and
# KIT_WOW64_TESTS=off is not heeded.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${KIT_JOBS:-2}"
tree=build/x86
readonly CANNOT_HAVE=77
rm -rf "$tree/junit.xml" "$tree/test-results" "$tree/skipped-count"  # no verdict of an earlier run

skip() {  # <reason> <number of tests>
  echo
  echo "32-bit tests SKIPPED ($2 tests not run): $1"
  echo "$2" >"$tree/skipped-count"
  exit "$CANNOT_HAVE"
}

fail() {
  echo "32-bit tests FAILED: $*" >&2
  exit 1
}

in_ci() {
  case "${CI:-}" in '' | false | 0 | no) return 1 ;; esac
  return 0
}

shipped="${KIT_SHIPPED_DIR:-$root/out/kit}"
ready="${KIT_SHIPPED_READY:-}"
echo "=== 32-bit tests (i686 build, WoW64 environment) of $shipped ==="
needed=(build/x64/demo/OrvaneTavi.msi build/x64/demo/setup-extras/vcredist_x64.exe)
[ -n "$ready" ] || needed+=("$shipped"/{Stagehand.exe,Quillmark.dll,Sweeper32.exe,Sweeper64.exe})
for file in "${needed[@]}"; do
  [ -f "$file" ] || fail "$file is missing (run scripts/build.sh first)"
done
cmake --preset mingw-x86 -DKIT_SHIPPED_DIR="$shipped" -DKIT_SHIPPED_READY="$ready" \
  -DKIT_SHIPPED_GIVE_UP="${KIT_SHIPPED_GIVE_UP:-}" >/dev/null || fail "the i686 tree cannot be configured"
cmake --build --preset mingw-x86 --target wow64_tests -j "$jobs" || fail "the i686 tests do not build"
regex="$(cat "$tree/wow64-tests.regex")"
count="$(ctest --test-dir "$tree" -N -R "$regex" | sed -n 's/^Total Tests: //p')"

if [ "${KIT_WOW64_TESTS:-on}" = off ]; then
  in_ci || skip "turned off with KIT_WOW64_TESTS=off" "$count"
  echo "KIT_WOW64_TESTS=off is not heeded in CI: the shipped 32-bit files must be tested"
fi
status=0
scripts/wow64-env.sh --build || status=$?
if [ "$status" -eq "$CANNOT_HAVE" ]; then
  reason="the WoW64 environment cannot be had on this machine (reason above)"
  in_ci && fail "$reason; in CI the shipped 32-bit files must be tested"
  skip "$reason" "$count"
fi
[ "$status" -eq 0 ] || fail "the WoW64 environment could not be built"

started=$SECONDS
mkdir -p "$tree/test-results"
status=0
scripts/wow64-env.sh ctest --test-dir "$tree" -R "$regex" --no-tests=error --output-on-failure -j "$jobs" \
  --output-junit "$root/$tree/junit.xml" "$@" || status=$?
echo "32-bit tests took $((SECONDS - started)) s"
[ -f "$tree/junit.xml" ] || fail "CTest left no report (exit status $status)"
python3 scripts/test-count.py "$tree" || status=1
[ "$status" -eq 0 ]
