#!/usr/bin/env bash
# Installs what building, testing and releasing the kit call on Debian (as root): the MinGW-w64
# cross compilers, CMake with make, Wine, wixl, Xvfb, GoogleTest's sources, Python with its pefile
# module, git, openssl, osslsigncode and ccache (the release and its test), debootstrap and wget
# (the 32-bit environment), clang with lld (the second compiler's builds, scripts/clang-build.sh),
# clang-tidy and cppcheck (scripts/analyse.sh).
# Each command is asked for by the package that holds it, so a machine whose apt skips
# recommendations gets it too (wine64 only recommends the "wine" package, which holds the wine
# command; cmake only recommends make). Installs nothing that is there.
#
#   install-deps.sh          everything
#   install-deps.sh --demo   only what scripts/demo.sh needs: the x86-64 compiler, CMake with make,
#                            Wine, wixl, and GoogleTest's sources and Python, which configuring the
#                            x86-64 tree asks for
#   install-deps.sh --coverage  everything, and gcovr (scripts/coverage.sh)
set -euo pipefail

declare -A wanted=(
  [x86_64-w64-mingw32-g++-posix]=g++-mingw-w64-x86-64
  [i686-w64-mingw32-g++-posix]=g++-mingw-w64-i686
  [cmake]=cmake
  [make]=make
  [wine]=wine
  [wineserver]=wine
  [wixl]=wixl
  [xvfb-run]=xvfb
  [xauth]=xauth
  [python3]=python3
  [git]=git
  [openssl]=openssl
  [osslsigncode]=osslsigncode
  [ccache]=ccache
  [wget]=wget
  [clang]=clang
  [ld.lld]=lld
  [clang-tidy]=clang-tidy
  [cppcheck]=cppcheck
  # Files rather than commands: outside the search path of users other than root.
  [/usr/sbin/debootstrap]=debootstrap
  [/usr/lib/wine/wine64]=wine64  # the x86-64 Wine that the wine command runs
  [/usr/src/googletest/CMakeLists.txt]=googletest
  [/usr/lib/python3/dist-packages/pefile.py]=python3-pefile  # tests/pe/check_pe.py
  [/etc/ssl/certs/ca-certificates.crt]=ca-certificates  # for a mirror reached over https
  # What Wine only recommends and the tests use: its fonts, the libraries of its X11 driver (the
  # help box on a virtual display) and its TLS library. Asked for by name, so that the tests
  # have them also after the demo, which installs Wine without what it recommends.
  [/usr/share/wine/fonts/tahoma.ttf]=fonts-wine
  [/usr/lib/x86_64-linux-gnu/libXrender.so.1]=libxrender1
  [/usr/lib/x86_64-linux-gnu/libXrandr.so.2]=libxrandr2
  [/usr/lib/x86_64-linux-gnu/libXi.so.6]=libxi6
  [/usr/lib/x86_64-linux-gnu/libXcursor.so.1]=libxcursor1
  [/usr/lib/x86_64-linux-gnu/libXinerama.so.1]=libxinerama1
  [/usr/lib/x86_64-linux-gnu/libXcomposite.so.1]=libxcomposite1
  [/usr/lib/x86_64-linux-gnu/libXfixes.so.3]=libxfixes3
  [/usr/lib/x86_64-linux-gnu/libXxf86vm.so.1]=libxxf86vm1
  [/usr/lib/x86_64-linux-gnu/libGL.so.1]=libgl1
  [/usr/lib/x86_64-linux-gnu/libgnutls.so.30]=libgnutls30
)
# The demo runs without a display: what the packages only recommend (fonts, sound and graphics
# drivers for Wine) is not installed for it.
recommended=()
if [ "${1:-}" = --coverage ]; then
  wanted[gcovr]=gcovr
elif [ "${1:-}" = --demo ]; then
  recommended=(--no-install-recommends)
  for needed in "${!wanted[@]}"; do
    case "$needed" in
      x86_64-w64-mingw32-g++-posix | cmake | make | wine | wineserver | wixl | python3 | \
        /usr/lib/wine/wine64 | /usr/src/googletest/CMakeLists.txt) ;;
      *) unset "wanted[$needed]" ;;
    esac
  done
fi
missing=()
for needed in "${!wanted[@]}"; do
  case "$needed" in
    /*) [ -e "$needed" ] ;;
    *) command -v "$needed" >/dev/null 2>&1 ;;
  esac || missing+=("${wanted[$needed]}")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root to install ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${recommended[@]}" "${missing[@]}"
