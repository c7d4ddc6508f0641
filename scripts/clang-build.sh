#!/usr/bin/env bash
# The second compiler: builds the kit's four programs with clang (Debian's, for the MinGW-w64
# targets, on the installed MinGW-w64 GCC's headers and libraries: cmake/ClangMingw.cmake) for
# x86-64 (preset clang-x64, build/clang-x64: Stagehand, Quillmark, Sweeper64, Sweeper32) and for
# i686 (preset clang-x86, build/clang-x86: Stagehand, Quillmark, Sweeper32), with the kit's
# warnings (-Wall -Wextra) as errors. The tests are not built with clang. Prints each build's
# verdict and time, and a build's errors; exits non-zero when either build failed. Compiles
# through the machine's compiler cache where scripts/build.sh does.
#
#   clang-build.sh [preset...]    default: clang-x64 clang-x86
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root" || exit 1
cache=(-DKIT_COMPILER_CACHE=)
compiler_cache="${KIT_CCACHE_DIR:-/var/cache/tavi-kit/ccache}"
if command -v ccache >/dev/null 2>&1 && mkdir -p "$compiler_cache" 2>/dev/null && [ -w "$compiler_cache" ]; then
  cache=(-DKIT_COMPILER_CACHE="$compiler_cache")
fi
status=0
[ $# -gt 0 ] || set -- clang-x64 clang-x86
for preset in "$@"; do
  started=$SECONDS
  log="build/$preset.log"
  mkdir -p build
  if cmake --preset "$preset" "${cache[@]}" >"$log" 2>&1 &&
     cmake --build --preset "$preset" -j "${KIT_JOBS:-2}" >>"$log" 2>&1; then
    echo "clang build: $preset passed ($((SECONDS - started)) s)"
  else
    grep -E 'error|warning' "$log" | grep -Ev '^g?make' | head -n 40
    echo "clang build: $preset FAILED ($((SECONDS - started)) s; $root/$log)"
    status=1
  fi
done
exit "$status"
