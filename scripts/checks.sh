#!/usr/bin/env bash
# The checks that need no Wine, run by scripts/test.sh beside the tests: the clang builds of both
# architectures (scripts/clang-build.sh) and the static analysis (scripts/analyse.sh). Each is one
# case of the closing count: <folder>/junit.xml, read by scripts/test-count.py like a CTest
# report. Prints each check's output and time; exits non-zero when any failed.
#
#   checks.sh <folder>
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="$1"
mkdir -p "$folder"
cases=()
status=0

check() {  # <case name> <command...>
  local name="$1" started=$SECONDS; shift
  echo "--- $name"
  if "$@"; then
    cases+=("<testcase name=\"$name\" time=\"$((SECONDS - started))\"/>")
  else
    cases+=("<testcase name=\"$name\" time=\"$((SECONDS - started))\"><failure message=\"failed\"/></testcase>")
    status=1
  fi
}

check clang_build_x64 "$root/scripts/clang-build.sh" clang-x64
check clang_build_x86 "$root/scripts/clang-build.sh" clang-x86
check static_analysis "$root/scripts/analyse.sh"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo "<testsuite name=\"checks\" tests=\"${#cases[@]}\">"
  printf '%s\n' "${cases[@]}"
  echo '</testsuite>'
} >"$folder/junit.xml.new" && mv "$folder/junit.xml.new" "$folder/junit.xml"
exit "$status"
