#!/usr/bin/env bash
# Builds the kit for x86 (the shipped 32-bit files) and x86-64 (everything, tests included),
# then assembles out/kit (the shippable setup folder) and out/kit-x64 (the x86-64 builds, which
# run under Wine here).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${KIT_JOBS:-$(nproc)}"

for preset in mingw-x64 mingw-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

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
