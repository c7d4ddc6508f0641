#!/usr/bin/env bash
# Builds a release of the setup kit from this checkout and writes dist/:
#
#   TaviSetupKit-<version>.zip           the setup folder's programs (Stagehand.exe, Quillmark.dll,
#                                        Sweeper32.exe, Sweeper64.exe), without debug information;
#                                        "-unsigned" before ".zip" when no certificate was given
#   <program>.debug                      the debug information of each program, found through the
#                                        program's debug link (keep them to read crash dumps)
#   SHA256SUMS                           the checksums of the files above
#
# The build is reproducible: the same commit gives byte-identical unsigned programs, debug files
# and archive in any folder at any time. The source date (SOURCE_DATE_EPOCH, default: the time of
# the last commit) stands for the build time in the binaries and in the archive.
#
#   release.sh               build the release trees afresh (build/release-x86, build/release-x64)
#                            and write dist/
#   release.sh --repackage   write dist/ again from the trees of the last release build, for
#                            example to sign it after all; its source date is kept
#   release.sh --trees X86 X64
#                            write dist/ from the shipped programs already built in two trees of
#                            release flags (KIT_RELEASE, as build/x86 and build/x64 of
#                            scripts/build.sh), with the source date they were configured with
#   --dist DIR               (after the above) write DIR instead of dist/
#
# Signing (Authenticode, SHA-256, with osslsigncode) happens when a certificate is given:
#   KIT_SIGN_PFX             the code-signing certificate with its private key, a PKCS#12 file
#   KIT_SIGN_PASSWORD        its password (may be empty, must be set)
#   KIT_SIGN_TIMESTAMP_URL   optional: an RFC 3161 timestamp server (none by default)
# The signature is added on top of the reproducible programs and carries the real signing time,
# so signed programs differ from one signing to the next in their signature only.
set -euo pipefail
export LC_ALL=C  # one order of file names, one date format
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${KIT_JOBS:-$(nproc)}"
readonly ARCHIVE_STEM=TaviSetupKit
readonly PRODUCT_TITLE="Orvane(R) Tavi setup kit"
# <program> <tree of its architecture> <objcopy of that architecture>
readonly PROGRAMS=(
  "Stagehand.exe x86 i686-w64-mingw32-objcopy"
  "Quillmark.dll x86 i686-w64-mingw32-objcopy"
  "Sweeper32.exe x86 i686-w64-mingw32-objcopy"
  "Sweeper64.exe x64 x86_64-w64-mingw32-objcopy"
)

say() { echo "release: $*"; }
fail() { echo "release: $*" >&2; exit 1; }
usage() { echo "usage: $0 [--repackage | --trees X86-TREE X64-TREE] [--dist DIR]" >&2; exit 2; }

build=yes
declare -A tree=([x86]="$root/build/release-x86" [x64]="$root/build/release-x64")
dist="$root/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --repackage) build=no; shift ;;
    --trees) [ $# -ge 3 ] || usage
             build=trees; tree[x86]="$(cd "$2" && pwd)" && tree[x64]="$(cd "$3" && pwd)" || usage; shift 3 ;;
    --dist) [ $# -ge 2 ] || usage; dist="$2"; shift 2 ;;
    *) usage ;;
  esac
done
mkdir -p "$dist"
readonly DIST="$(cd "$dist" && pwd)"
# Each tree notes the source date it was configured with (see logging/CMakeLists.txt).
readonly SOURCE_DATE_FILE="${tree[x86]}/kit-source-date"
STAGE="$(mktemp -d)"
readonly STAGE
trap 'rm -rf "$STAGE"' EXIT

started=$SECONDS
"$root/scripts/install-deps.sh"

version="$(sed -n 's/^set(KIT_BUILD_VERSION "\([0-9.]*\)")$/\1/p' cmake/KitVersion.cmake)"
[ -n "$version" ] || fail "no KIT_BUILD_VERSION in cmake/KitVersion.cmake"
if [ "$build" = trees ]; then
  for arch in x86 x64; do
    grep -q '^KIT_RELEASE:BOOL=ON$' "${tree[$arch]}/CMakeCache.txt" 2>/dev/null ||
      fail "${tree[$arch]} is no tree of release flags (KIT_RELEASE)"
  done
  SOURCE_DATE_EPOCH="$(cat "$SOURCE_DATE_FILE" 2>/dev/null)"
  [ -n "$SOURCE_DATE_EPOCH" ] || fail "${tree[x86]} was configured without a source date (SOURCE_DATE_EPOCH)"
  [ "$(cat "${tree[x64]}/kit-source-date" 2>/dev/null)" = "$SOURCE_DATE_EPOCH" ] ||
    fail "the two trees were configured with different source dates"
elif [ "$build" = no ]; then
  [ -f "$SOURCE_DATE_FILE" ] || fail "no release build to repackage; run $0 without --repackage"
  SOURCE_DATE_EPOCH="$(cat "$SOURCE_DATE_FILE")"
elif [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null)" ||
    fail "no commit to take the source date from; set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
if [ "$build" = yes ] && [ -n "$(git status --porcelain 2>/dev/null)" ]; then
  say "WARNING: the checkout has changes that are not committed; this release is not the last commit's"
fi

signing=no
if [ -n "${KIT_SIGN_PFX:-}" ]; then
  [ -f "$KIT_SIGN_PFX" ] || fail "KIT_SIGN_PFX names no file: $KIT_SIGN_PFX"
  [ -n "${KIT_SIGN_PASSWORD+set}" ] || fail "KIT_SIGN_PFX is given but KIT_SIGN_PASSWORD is not set"
  signing=yes
fi

# A release made here is built in fresh trees: nothing an earlier build left can reach it.
if [ "$build" = yes ]; then
  for preset in release-x86 release-x64; do
    rm -rf "build/$preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
  done
fi

# Only what a release writes is replaced: DIR may hold other files.
rm -f "$DIST"/*.zip "$DIST"/*.debug "$DIST/SHA256SUMS"
mkdir -p "$STAGE/kit"
for entry in "${PROGRAMS[@]}"; do
  read -r program arch objcopy <<<"$entry"
  built="${tree[$arch]}/bin/$program"
  [ -f "$built" ] || fail "$built is missing"
  # The debug file keeps the debug sections and the symbol table; the shipped file keeps neither,
  # only a debug link: the debug file's name and checksum.
  "$objcopy" --only-keep-debug "$built" "$DIST/$program.debug"
  (cd "$DIST" && "$objcopy" --strip-all --add-gnu-debuglink="$program.debug" "$built" "$STAGE/kit/$program")
  chmod 0644 "$DIST/$program.debug" "$STAGE/kit/$program"
done

archive="$ARCHIVE_STEM-$version.zip"
if [ "$signing" = yes ]; then
  timestamp=()
  [ -n "${KIT_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$KIT_SIGN_TIMESTAMP_URL")
  for entry in "${PROGRAMS[@]}"; do
    read -r program _ <<<"$entry"
    # The password travels through a pipe: on the command line every user could read it.
    printf '%s' "$KIT_SIGN_PASSWORD" |
      osslsigncode sign -pkcs12 "$KIT_SIGN_PFX" -readpass /dev/stdin -h sha256 -n "$PRODUCT_TITLE" \
        "${timestamp[@]}" -in "$STAGE/kit/$program" -out "$STAGE/kit/$program.signed" >/dev/null ||
      fail "signing $program failed"
    mv "$STAGE/kit/$program.signed" "$STAGE/kit/$program"
  done
  say "signed every program with the certificate in $KIT_SIGN_PFX"
else
  archive="$ARCHIVE_STEM-$version-unsigned.zip"
  say "UNSIGNED release: no code-signing certificate given (KIT_SIGN_PFX, KIT_SIGN_PASSWORD)"
fi

python3 "$root/scripts/zip-folder.py" "$STAGE/kit" "$ARCHIVE_STEM-$version" "$DIST/$archive"
(cd "$DIST" && sha256sum "$archive" *.debug >SHA256SUMS)

say "version $version, source date $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'), built in $((SECONDS - started)) s"
for file in "$DIST"/*; do
  say "  $(basename "$DIST")/$(basename "$file")  $(stat -c %s "$file") bytes"
done
