#!/usr/bin/env bash
# Static analysis of the product code with clang-tidy (the checks of .clang-tidy) and cppcheck,
# on the compile commands of the clang x86-64 tree (preset clang-x64, configured here). Prints
# every finding as file:line with its check, then the count and the time taken; exits non-zero
# when anything was found. A finding is mended, or silenced where it stands with a
# one-line reason: NOLINT(check) for clang-tidy, cppcheck-suppress for cppcheck.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
started=$SECONDS
tree="$root/build/clang-x64"
# Configured each time (a second or two): a source added since the last configure is analysed too.
mkdir -p "$root/build"
cmake --preset clang-x64 >"$root/build/analysis-configure.log" 2>&1 ||
  { cat "$root/build/analysis-configure.log"; echo "analysis: the clang tree could not be configured" >&2; exit 1; }
python3 "$root/scripts/analyse.py" "$root" "$tree/compile_commands.json" "$root/build/analysis"
status=$?
echo "analysis: took $((SECONDS - started)) s"
exit "$status"
