#!/usr/bin/env bash
# Line and branch coverage of the product code by the x86-64 tests: builds a tree with coverage
# counters of its own (preset coverage, build/coverage), runs the x86-64 tests in it under Wine
# and prints the coverage of foundation/, logging/, logserver/, launcher/, cleanup/ and owners/,
# per folder and per file, with branches counted twice: all of them, and without the branches
# of exceptions and the ones gcov marks unreachable. The HTML report goes to
# build/coverage/coverage/index.html. An instrument for finding untested behaviour, not a gate: it
# exits non-zero only when no figure could be had, and names the tests that failed.
#
#   coverage.sh [ctest arguments...]    e.g. -R 'registry|undo' for a part of the suite
#
# Not part of scripts/test.sh: the instrumented tree builds everything once more and its tests
# run slower. Installs what it needs (scripts/install-deps.sh --coverage: gcovr besides the rest).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tree="$root/build/coverage"
report="$tree/coverage"
started=$SECONDS
folders=(foundation logging logserver launcher cleanup owners)

phase() {
  echo "[+$((SECONDS - started)) s] $*"
}

phase "installing what is missing"
"$root/scripts/install-deps.sh" --coverage || { echo "coverage: the tools could not be installed" >&2; exit 1; }

phase "building the instrumented tree"
# No compiler or link cache: a coverage object names its tree's paths.
cmake --preset coverage -DKIT_COMPILER_CACHE= -DKIT_LINK_CACHE= >/dev/null || exit 1
cmake --build --preset coverage -j "${KIT_JOBS:-2}" >"$tree/build.log" 2>&1 ||
  { tail -n 40 "$tree/build.log"; echo "coverage: the instrumented tree could not be built" >&2; exit 1; }

phase "running the x86-64 tests"
# Counters of an earlier run would be added to this one's.
find "$tree" -name wineprefix\* -prune -o -name '*.gcda' -print0 | xargs -0 rm -f
rm -rf "$report" "$tree/test-results" "$tree/junit.xml"
mkdir -p "$report" "$tree/test-results"
# A program under Wine writes its counters to the object's path on its current drive; a program
# started in C:\ (the launcher's children) would write them inside the prefix. GCOV_PREFIX puts
# them all on drive Z:, which is the Linux root. The PE check reads the release trees' out/
# folders, not this tree's programs. A program that ends by ExitProcess or is killed writes no
# counters: those lines count as not run.
test_status=0
(cd "$tree" && GCOV_PREFIX=Z: ctest --no-tests=error -j "${KIT_JOBS:-2}" -E '^pe_check$' \
  --output-junit "$tree/junit.xml" "$@" >"$tree/ctest.log" 2>&1) || test_status=1
grep -E '^[0-9]+% tests passed|\*\*\*Failed|\*\*\*Timeout|Not Run' "$tree/ctest.log"

phase "reading the counters"
# gcovr walks the tree: each Wine prefix in it links drive Z: to the Linux root, so prefixes stay
# out of the walk.
filters=()
for folder in "${folders[@]}"; do filters+=(--filter "$root/$folder/"); done
gcovr_common=(--root "$root" "${filters[@]}" --gcov-executable x86_64-w64-mingw32-gcov
              --exclude-directories "$tree/wineprefix.*" --exclude-directories "$tree/fixtures"
              --exclude-directories "$tree/googletest" -j "${KIT_JOBS:-2}")
# Read twice (it takes seconds): once for everything and the HTML report, once without the
# branches of exceptions and the ones gcov finds unreachable.
if ! gcovr "${gcovr_common[@]}" --json-summary "$report/all.json" --html-details "$report/index.html" \
      --html-title "Coverage of the product code by the x86-64 tests" "$tree" >"$report/gcovr.log" 2>&1 ||
   ! gcovr "${gcovr_common[@]}" --exclude-throw-branches --exclude-unreachable-branches \
      --json-summary "$report/taken.json" "$tree" >>"$report/gcovr.log" 2>&1; then
  cat "$report/gcovr.log"; echo "coverage: the counters could not be read" >&2; exit 1
fi

python3 - "$report/all.json" "$report/taken.json" "${folders[@]}" <<'EOF'
import json
import sys

all_files = {f["filename"]: f for f in json.load(open(sys.argv[1]))["files"]}
taken = {f["filename"]: f for f in json.load(open(sys.argv[2]))["files"]}
folders = sys.argv[3:]


def percent(covered, total):
    return "%5.1f %%" % (100.0 * covered / total) if total else "    - "


def row(name, names):
    sums = [0] * 6
    for n in names:
        a, t = all_files[n], taken.get(n, all_files[n])
        for i, value in enumerate((a["line_covered"], a["line_total"], a["branch_covered"], a["branch_total"],
                                   t["branch_covered"], t["branch_total"])):
            sums[i] += value
    print("%-48s %5d/%-5d %s  %5d/%-5d %s  %s" % (
        name, sums[0], sums[1], percent(sums[0], sums[1]), sums[2], sums[3], percent(sums[2], sums[3]),
        percent(sums[4], sums[5])))


print("%-48s %-11s %-7s  %-11s %-7s  %s" % ("", "lines", "", "branches", "", "without exception/unreachable"))
for folder in folders:
    names = sorted(n for n in all_files if n.startswith(folder + "/"))
    print()
    row(folder + "/", names)
    for n in names:
        row("  " + n[len(folder) + 1:], [n])
print()
row("all product folders", [n for n in all_files if n.split("/")[0] in folders])
EOF
phase "coverage report: $report/index.html"
[ "$test_status" -eq 0 ] || echo "coverage: some tests failed (above; $tree/ctest.log): their paths count as far as they ran"
exit 0
