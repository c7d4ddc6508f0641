#!/usr/bin/env bash
# The release as a company makes it, checked against the release the test run's own trees give:
#
#   release_test.sh CHECKOUT RESULT-FOLDER X86-TREE X64-TREE
#
# X86-TREE and X64-TREE are the trees of release flags that scripts/build.sh built (build/x86 and
# build/x64), which the tests run. The release is made from them (scripts/release.sh --trees) and
# once more by scripts/release.sh in a fresh copy of the checkout in another folder, from nothing;
# the release of the trees is then made again, signed with a code-signing certificate of a
# throwaway CA made here with openssl.
#
# Checks: both unsigned releases are byte-identical (archive, debug files, checksums) and hold no
# build folder; the binaries' build date and both archives' entry dates are the source date; each
# shipped program is stripped and linked to its debug file; the signed release's checksums hold,
# its signatures verify against the throwaway CA (and not against another one), each signed
# program is the unsigned one with a signature added, and its files pass the PE checks. Leaves the
# signed setup folder in RESULT-FOLDER/signed-kit for the 32-bit tests.
set -uo pipefail
export LC_ALL=C
checkout="$(cd "$1" && pwd)"
result="$2"
x86_tree="$(cd "$3" && pwd)"
x64_tree="$(cd "$4" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
readonly PROGRAMS=(Stagehand.exe Quillmark.dll Sweeper32.exe Sweeper64.exe)
readonly PASSWORD="throwaway pass phrase"

# The same folder for every run of this checkout, so that the compiler cache below finds what the
# last run compiled there.
work="${TMPDIR:-/tmp}/kit-release-test-$(printf '%s' "$(cd "$(dirname "$result")" && pwd)" | sha256sum | cut -c1-12)"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
rm -rf "$result"
mkdir -p "$result"

problems=0
problem() { echo "FAIL: $*"; problems=$((problems + 1)); }
step() { echo "--- $*"; }

# The checkout's files as they are now, committed or not (build outputs are ignored files).
copy_checkout() {  # <folder>
  mkdir -p "$1"
  (cd "$checkout" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$1"
}

release() {  # <checkout copy> <log> [release.sh arguments]
  local copy="$1" log="$2"; shift 2
  if ! "$copy/scripts/release.sh" "$@" >"$log" 2>&1; then
    tail -n 30 "$log"
    echo "FAIL: $copy/scripts/release.sh $* failed"
    exit 1
  fi
  grep '^release: ' "$log"
}

unpack() {  # <archive> <folder>: the archive's one top folder becomes <folder>
  mkdir -p "$2.zip" && (cd "$2.zip" && python3 -m zipfile -e "$1" .) &&
    mv "$2.zip"/* "$2" && rmdir "$2.zip"
}

# The UTF-16 text that a wide string constant of the program holds.
holds_wide_text() {  # <file> <text>
  python3 -c 'import sys; sys.exit(0 if sys.argv[2].encode("utf-16-le") in open(sys.argv[1], "rb").read() else 1)' "$1" "$2"
}

make_ca() {  # <folder> <name>: a CA and a code-signing certificate it issued, as signer.pfx
  local folder="$1"
  mkdir -p "$folder"
  (cd "$folder" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=$2" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Orvane Test Code Signing" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
      -out signer.pem &&
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.pfx \
      -passout "pass:$PASSWORD") >"$folder/openssl.log" 2>&1 || { cat "$folder/openssl.log"; exit 1; }
}

# The source date the trees were built with; the fresh build takes the same.
export SOURCE_DATE_EPOCH="$(cat "$x86_tree/kit-source-date" 2>/dev/null)"
unset KIT_SIGN_PFX KIT_SIGN_PASSWORD KIT_SIGN_TIMESTAMP_URL
[ -n "$SOURCE_DATE_EPOCH" ] && [ "$(cat "$x64_tree/kit-source-date" 2>/dev/null)" = "$SOURCE_DATE_EPOCH" ] ||
  { echo "FAIL: the trees were not built with one source date (run scripts/build.sh)"; exit 1; }
trees="$work/trees"
fresh="$work/fresh/src"
mkdir -p "$trees"

step "the release of the trees $x86_tree and $x64_tree"
release "$checkout" "$work/trees.log" --trees "$x86_tree" "$x64_tree" --dist "$trees/dist"
version="$(sed -n 's/^set(KIT_BUILD_VERSION "\([0-9.]*\)")$/\1/p' "$checkout/cmake/KitVersion.cmake")"
unsigned="TaviSetupKit-$version-unsigned.zip"
grep -q '^release: UNSIGNED release' "$work/trees.log" || problem "the unsigned release does not say so"
[ -f "$trees/dist/$unsigned" ] || problem "no dist/$unsigned"
(cd "$trees/dist" && sha256sum --quiet -c SHA256SUMS) || problem "SHA256SUMS of the unsigned release"
python3 "$here/archive_dates.py" "$trees/dist/$unsigned" "$SOURCE_DATE_EPOCH" || problem "entries of $unsigned not dated the source date"

unpack "$trees/dist/$unsigned" "$work/unsigned-kit"
build_date="$(date -u -d "@$SOURCE_DATE_EPOCH" '+%b %e %Y')"
build_time="$(date -u -d "@$SOURCE_DATE_EPOCH" '+%H:%M:%S')"
for program in "${PROGRAMS[@]}"; do
  file="$work/unsigned-kit/$program"
  holds_wide_text "$file" "$build_date" && holds_wide_text "$file" "$build_time" ||
    problem "$program: its compile time is not the source date $build_date $build_time"
  x86_64-w64-mingw32-objdump -h "$file" | grep '\.debug_' >/dev/null && problem "$program: debug sections left in the shipped file"
  # The debug link: the debug file's name, zero padding, and the CRC-32 of the debug file.
  rm -f "$work/link"
  x86_64-w64-mingw32-objcopy --dump-section ".gnu_debuglink=$work/link" "$file" "$work/scratch" 2>/dev/null
  [ "$(python3 -c '
import sys, zlib
link = open(sys.argv[1], "rb").read()
debug = open(sys.argv[2], "rb").read()
name = link[:link.index(b"\0")].decode()
print(name == sys.argv[3] and int.from_bytes(link[-4:], "little") == zlib.crc32(debug))' \
    "$work/link" "$trees/dist/$program.debug" "$program.debug" 2>/dev/null)" = True ] ||
    problem "$program: no debug link to $program.debug and its checksum"
  built="$x86_tree/bin/$program"
  [ "$program" = Sweeper64.exe ] && built="$x64_tree/bin/$program"
  echo "$program: $(stat -c %s "$built") bytes built, $(stat -c %s "$file") shipped," \
    "$(stat -c %s "$trees/dist/$program.debug") in its debug file"
done
echo "archive $unsigned: $(stat -c %s "$trees/dist/$unsigned") bytes"

step "the release of the trees made again, signed with a throwaway CA's certificate"
make_ca "$work/ca" "Tavi Test Root CA"
make_ca "$work/other-ca" "Some Other Root CA"
signed_dist="$work/signed/dist"
KIT_SIGN_PFX="$work/ca/signer.pfx" KIT_SIGN_PASSWORD="$PASSWORD" release "$checkout" "$work/signed.log" \
  --trees "$x86_tree" "$x64_tree" --dist "$signed_dist"
signed="TaviSetupKit-$version.zip"
[ -f "$signed_dist/$signed" ] || problem "no dist/$signed"
(cd "$signed_dist" && sha256sum --quiet -c SHA256SUMS) || problem "SHA256SUMS of the signed release"
python3 "$here/archive_dates.py" "$signed_dist/$signed" "$SOURCE_DATE_EPOCH" || problem "entries of $signed not dated the source date"
for program in "${PROGRAMS[@]}"; do
  cmp -s "$trees/dist/$program.debug" "$signed_dist/$program.debug" || problem "$program.debug changed by signing"
done
unpack "$signed_dist/$signed" "$result/signed-kit"
for program in "${PROGRAMS[@]}"; do
  file="$result/signed-kit/$program"
  osslsigncode verify -CAfile "$work/ca/ca.pem" -in "$file" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; problem "$program: the signature does not verify against the throwaway CA"; }
  grep -q 'Message digest algorithm *: SHA256' "$work/verify.log" || problem "$program: not signed with SHA-256"
  osslsigncode verify -CAfile "$work/other-ca/ca.pem" -in "$file" >/dev/null 2>&1 &&
    problem "$program: the signature verifies against a CA that did not issue the certificate"
  python3 "$here/same_program.py" "$work/unsigned-kit/$program" "$file" || problem "$program: more changed than the signature"
done
python3 "$checkout/tests/pe/check_pe.py" --signed "$result/signed-kit" || problem "PE checks of the signed files"

# The 32-bit tests may start on the signed setup folder now (scripts/test.sh waits for this mark);
# the fresh build below shows that its programs are the release's.
touch "$result/signed-kit.ready"

# The fresh build compiles through a compiler cache kept outside the checkout, in a namespace of
# its own: a run recompiles only what changed since the last run, and the folder's objects still
# come from a compile in that folder, with the command line release.sh gives. Depend mode: a miss
# costs no extra preprocessor run.
# Without ccache, or where the cache cannot be written, the build compiles everything.
compiler_cache="${KIT_CCACHE_DIR:-/var/cache/tavi-kit/ccache}"
if command -v ccache >/dev/null 2>&1 && mkdir -p "$compiler_cache" 2>/dev/null && [ -w "$compiler_cache" ]; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DEPEND=true
  export CCACHE_DIR="$compiler_cache" CCACHE_MAXSIZE=2G
fi

step "a fresh release build in $fresh"
copy_checkout "$fresh"
CCACHE_NAMESPACE=kit-release-fresh release "$fresh" "$work/fresh.log"
if diff -r "$trees/dist" "$fresh/dist" >/dev/null; then
  echo "the release of the trees and the fresh one are byte-identical: $(cd "$trees/dist" && echo *)"
else
  problem "the release of the trees and the fresh one differ: $(cd "$trees/dist" && for f in *; do cmp -s "$f" "$fresh/dist/$f" || echo "$f"; done)"
fi
grep -rlF -e "$work" -e "$checkout" "$trees/dist" "$fresh/dist" && problem "build folders in the files above"

echo
if [ "$problems" -eq 0 ]; then
  echo "release test: passed; the signed setup folder is $result/signed-kit"
else
  echo "release test: $problems problem(s)"
fi
[ "$problems" -eq 0 ]
