#!/usr/bin/env bash
# Installs what building and testing the kit needs on Debian (as root): the MinGW-w64 cross
# compilers, Wine, wixl, Xvfb, GoogleTest's sources and CMake. Installs nothing that is there.
set -euo pipefail

declare -A wanted=(
  [x86_64-w64-mingw32-g++-posix]=g++-mingw-w64-x86-64
  [i686-w64-mingw32-g++-posix]=g++-mingw-w64-i686
  [wine]=wine64
  [wixl]=wixl
  [xvfb-run]=xvfb
  [xauth]=xauth
  [cmake]=cmake
  [python3]=python3
)
missing=()
for command in "${!wanted[@]}"; do
  command -v "$command" >/dev/null 2>&1 || missing+=("${wanted[$command]}")
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root to install ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
