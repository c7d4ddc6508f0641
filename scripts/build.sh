#!/usr/bin/env bash
# Builds the kit with release flags in two trees, then assembles out/kit (the shippable setup
# folder) and out/kit-x64 (the x86-64 builds, which run under Wine here):
#   build/x64   preset mingw-x64: the kit for x86-64, the tests, the benchmarks and the demo
#   build/x86   preset mingw-x86: the shipped 32-bit files and the 32-bit test set
# The same trees serve the tests and the release test (scripts/release.sh --trees), so each
# architecture's programs are compiled once.
#
#   build.sh           everything
#   build.sh --demo    only what scripts/demo.sh runs: the x86-64 kit, the demo package, the
#                      runtime-package stand-in and the demo runner
#
# The source date is the programs' compile time, as in a release: SOURCE_DATE_EPOCH when it is
# given, else the one the trees already have, else the time of the last commit. A tree keeps its
# source date from one build to the next, so that a new commit does not compile and link
# everything again for a new compile time; give SOURCE_DATE_EPOCH to change it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${KIT_JOBS:-$(nproc)}"
readonly DEMO_TARGETS=(Stagehand Quillmark Sweeper64 Sweeper32 demo_msi runtime_package_stand_in DemoRunner)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(cat build/x86/kit-source-date build/x64/kit-source-date 2>/dev/null | grep -m1 . || true)"
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH

# A compiler cache and a link cache shared by every checkout of the machine
# (cmake/KitCompilerCache.cmake, cmake/KitLinkCache.cmake), where they can be written.
compiler_cache="${KIT_CCACHE_DIR:-/var/cache/tavi-kit/ccache}"
link_cache="${KIT_LINK_CACHE_DIR:-/var/cache/tavi-kit/links}"
cache_option=(-DKIT_COMPILER_CACHE= -DKIT_LINK_CACHE=)
if command -v ccache >/dev/null 2>&1 && mkdir -p "$compiler_cache" 2>/dev/null && [ -w "$compiler_cache" ]; then
  cache_option[0]=-DKIT_COMPILER_CACHE="$compiler_cache"
fi
if mkdir -p "$link_cache" 2>/dev/null && [ -w "$link_cache" ]; then
  cache_option[1]=-DKIT_LINK_CACHE="$link_cache"
fi

configure_and_build() {  # <preset> [targets...]
  local preset="$1" started=$SECONDS; shift
  cmake --preset "$preset" "${cache_option[@]}" >/dev/null || return 1
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" -j "$jobs" --target "$@" || return 1
  else
    cmake --build --preset "$preset" -j "$jobs" || return 1
  fi
  echo "build: $preset took $((SECONDS - started)) s"
}

if [ "${1:-}" = --demo ]; then
  configure_and_build mingw-x64 "${DEMO_TARGETS[@]}"
  exit 0
fi

configure_and_build mingw-x64
configure_and_build mingw-x86

assemble() {  # <folder> <build tree>:<file>...
  local folder="$1"; shift
  rm -rf "$folder"
  mkdir -p "$folder"
  local item
  for item in "$@"; do
    local tree="${item%%:*}" file="${item#*:}"
    cp "build/$tree/bin/$file" "$folder/$file"
  done
}
assemble out/kit x86:Stagehand.exe x86:Quillmark.dll x86:Sweeper32.exe x64:Sweeper64.exe
assemble out/kit-x64 x64:Stagehand.exe x64:Quillmark.dll x64:Sweeper64.exe x64:Sweeper32.exe
echo "Assembled $root/out/kit and $root/out/kit-x64"
