#!/bin/sh
# Runs one test entry and gives CTest its verdict. An entry passes only when its program exits with
# 0 AND shows that it ran to its end: under Wine a program that dies of a stack overflow, or
# crashes after its last case, can still exit with 0, and an exit code alone says nothing about
# how much ran.
#
#   verdict.sh --gtest REPORT -- COMMAND [ARGS...]
#       a GoogleTest program: its summary says that at least one test passed and none failed, and
#       REPORT (its XML report, removed before the run) exists and holds its cases, none failed
#   verdict.sh --marker REGEX -- COMMAND [ARGS...]
#       any other program: a line of its output matches the extended regular expression REGEX
#       (its closing summary or figures line)
#
# The program's output passes through; the last line is the verdict ("verdict: passed ..." or
# "verdict: FAILED: ...").
set -u
mode=
report=
marker=
while [ $# -gt 0 ]; do
  case "$1" in
    --gtest) mode=gtest; report="$2"; shift 2 ;;
    --marker) mode=marker; marker="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "verdict.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$mode" ] && [ $# -gt 0 ] || { echo "usage: verdict.sh --gtest REPORT | --marker REGEX -- COMMAND..." >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ "$mode" = gtest ] && rm -f "$report"

# The exit status travels apart from the pipe, whose status is tee's.
{ "$@" 2>&1; echo $? >"$work/status"; } | tee "$work/output"
status="$(cat "$work/status" 2>/dev/null)"

failed() {
  echo "verdict: FAILED: $*"
  exit 1
}
[ "$status" = 0 ] || failed "exit status ${status:-unknown}"
case "$mode" in
  gtest)
    grep -q '^\[  FAILED  \]' "$work/output" && failed "failed cases"
    grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' "$work/output" ||
      failed "no closing summary with at least one passed test"
    [ -f "$report" ] || failed "no report $report"
    cases="$(grep -c '<testcase ' "$report")"
    [ "$cases" -ge 1 ] || failed "the report $report holds no case"
    grep -q '<failure' "$report" && failed "the report $report holds a failed case"
    echo "verdict: passed ($cases cases in the report)"
    ;;
  marker)
    grep -Eq "$marker" "$work/output" || failed "no line matches the end marker /$marker/"
    echo "verdict: passed (end marker found)"
    ;;
esac
