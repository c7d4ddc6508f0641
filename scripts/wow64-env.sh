#!/usr/bin/env bash
# The WoW64 environment: where the kit's 32-bit programs run for real on this x86-64 host, which
# cannot execute 32-bit code itself. It is a Debian trixie root holding Wine's classic WoW64
# layout (wine64 for x86-64 programs, wine32 for i386 ones); the i386 half of Wine runs under
# qemu-i386, reached through a binfmt_misc handler that exists only inside a private user
# namespace (kernel 6.7 or later). Nothing is registered or mounted on the host.
#
#   wow64-env.sh [--] COMMAND [ARGS...]  run COMMAND inside (building the root first when needed),
#                                         in the caller's current folder; exit with its status
#   wow64-env.sh --build                  build the root, or rebuild it when missing or stale
#   wow64-env.sh --check                  tell whether this machine can have the environment
#
# The checkout is bind-mounted into the root at its own path, so build outputs and Wine prefixes
# under it are the same files inside and outside. /tmp is private to each run, and every process
# started inside (wineserver too) ends when COMMAND ends.
#
# Environment:
#   KIT_WOW64_CACHE   folder holding the root (default /var/cache/tavi-kit/wow64)
#   KIT_WOW64_MIRROR  Debian mirror to build the root from (default: the first mirror of this
#                     machine's apt sources that serves Debian's trixie)
# Exit status 77: the environment cannot be had on this machine (the reason is printed); callers
# report their 32-bit tests as skipped.
set -euo pipefail

readonly CANNOT_HAVE=77
readonly MIN_KERNEL=6.7
readonly SUITE=trixie
readonly CACHE="${KIT_WOW64_CACHE:-/var/cache/tavi-kit/wow64}"
readonly ROOT="$CACHE/root"
readonly STAMP=".tavi-kit-wow64"
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly checkout

# What the root holds. Changing this recipe (or RECIPE_VERSION) makes existing roots stale.
readonly RECIPE_VERSION=1
readonly AMD64_PACKAGES=(wine wine64 libwine:amd64 qemu-user xvfb xauth cmake)
readonly I386_PACKAGES=(wine32:i386 libwine:i386)
recipe() {
  echo "version=$RECIPE_VERSION suite=$SUITE variant=minbase"
  echo "packages=${AMD64_PACKAGES[*]} ${I386_PACKAGES[*]}"
}

# The standard i386 ELF pattern (executables and shared objects), as qemu registers it. Flags:
# P keeps argv[0], O hands the binary over open (so unreadable-but-executable files work), F opens
# the interpreter now, so it is found after the chroot too.
readonly I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
readonly I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# Variables that reach COMMAND from the caller; everything else is reset.
readonly PASSED_VARIABLES='^(KIT_[A-Z0-9_]*|WINE[A-Z0-9_]*|CTEST_[A-Z0-9_]*|CI|TERM|DISPLAY)='

say() { echo "wow64-env: $*" >&2; }
cannot_have() { say "CANNOT RUN 32-bit programs here: $*"; exit "$CANNOT_HAVE"; }

version_at_least() {  # <have> <need>
  [ "$(printf '%s\n%s\n' "$2" "$1" | sort -V | head -n1)" = "$2" ]
}

# What running needs, whether or not the root exists yet.
check_host() {
  [ "$(uname -m)" = x86_64 ] || cannot_have "the host is $(uname -m), not x86_64"
  local kernel
  kernel="$(uname -r)"; kernel="${kernel%%-*}"
  version_at_least "$kernel" "$MIN_KERNEL" ||
    cannot_have "kernel $kernel is older than $MIN_KERNEL (no binfmt_misc inside user namespaces)"
  command -v unshare >/dev/null || cannot_have "unshare (util-linux) is missing"
  unshare --user --map-root-user --mount true 2>/dev/null ||
    cannot_have "user namespaces are not available to $(id -un)"
  local probe
  probe="$(mktemp -d)"
  if ! unshare --user --map-root-user --mount sh -c "mount -t binfmt_misc binfmt_misc '$probe'" \
      2>/dev/null; then
    rmdir "$probe"
    cannot_have "binfmt_misc cannot be mounted inside a user namespace"
  fi
  rmdir "$probe"
}

root_is_fresh() {
  [ -f "$ROOT/$STAMP" ] && [ "$(cat "$ROOT/$STAMP")" = "$(recipe)" ] &&
    [ -x "$ROOT/usr/bin/qemu-i386" ] && [ -x "$ROOT/usr/bin/wine" ]
}

# Runs a command as real root in the root under construction, with /proc and /dev in place.
in_new_root() {  # <root> <command...>
  local new="$1"; shift
  unshare --mount --pid --fork --kill-child -- sh -c '
    new="$1"; shift
    mount -t proc proc "$new/proc"
    mount --rbind /dev "$new/dev"
    mount -t tmpfs tmpfs "$new/tmp"
    exec chroot "$new" env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
      PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"' sh "$new" "$@"
}

# Whether a mirror serves Debian's suite: its Release file says it comes from Debian.
# (grep reads to the end: one that quit at the first match would break wget's pipe, and with
# pipefail that reads as a failure.)
serves_suite() {  # <mirror>
  wget -q -O - "$1/dists/$SUITE/Release" 2>/dev/null | grep '^Origin: Debian$' >/dev/null
}

# The mirrors of this machine's apt sources (/etc/apt/sources.list, sources.list.d/*.list and
# *.sources, as apt itself reads them), in their order.
apt_mirrors() {
  apt-get indextargets --no-release-info --format '$(TARGET_OF) $(REPO_URI)' 2>/dev/null |
    awk '$1 == "deb" { sub(/\/$/, "", $2); if (!seen[$2]++) print $2 }'
}

# KIT_WOW64_MIRROR, else the first mirror of the apt sources that serves the suite.
find_mirror() {
  if [ -n "${KIT_WOW64_MIRROR:-}" ]; then
    serves_suite "$KIT_WOW64_MIRROR" || return 1
    echo "$KIT_WOW64_MIRROR"
    return 0
  fi
  local mirror
  for mirror in $(apt_mirrors); do
    serves_suite "$mirror" && { echo "$mirror"; return 0; }
  done
  return 1
}

build_root() {
  [ "$(id -u)" -eq 0 ] || cannot_have "building the root at $ROOT needs root"
  if ! command -v debootstrap >/dev/null; then
    say "installing debootstrap"
    apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap \
      >/dev/null || cannot_have "debootstrap cannot be installed"
  fi
  # No reachable mirror means no environment here; a failure after this point is a fault.
  local mirror
  mirror="$(find_mirror)" ||
    cannot_have "no Debian mirror serving $SUITE can be reached (${KIT_WOW64_MIRROR:-KIT_WOW64_MIRROR unset, none in the apt sources of this machine})"
  local new="$CACHE/root.new" started=$SECONDS
  rm -rf "$new" "$CACHE/root.old"
  say "building the root in $ROOT (Debian $SUITE from $mirror); this takes a few minutes"
  debootstrap --variant=minbase "$SUITE" "$new" "$mirror" >"$CACHE/debootstrap.log" 2>&1 ||
    { say "debootstrap failed; see $CACHE/debootstrap.log"; tail -n 20 "$CACHE/debootstrap.log" >&2; exit 1; }
  # The i386 half's maintainer scripts cannot run here (no binfmt handler outside the run's
  # namespace): dpkg reports "Exec format error" for a few i386 helpers, which Wine does not need.
  local log="$CACHE/packages.log"
  { in_new_root "$new" dpkg --add-architecture i386 &&
    in_new_root "$new" apt-get update -q &&
    in_new_root "$new" apt-get install -y -q --no-install-recommends \
      "${AMD64_PACKAGES[@]}" "${I386_PACKAGES[@]}" &&
    in_new_root "$new" apt-get clean; } >"$log" 2>&1 ||
    { say "installing Wine in the root failed; see $log"; tail -n 30 "$log" >&2; exit 1; }
  rm -rf "$new/var/lib/apt/lists/"*
  [ -x "$new/usr/bin/qemu-i386" ] || { say "the root has no qemu-i386"; exit 1; }
  recipe >"$new/$STAMP"
  [ -d "$ROOT" ] && mv "$ROOT" "$CACHE/root.old"
  mv "$new" "$ROOT"
  rm -rf "$CACHE/root.old"
  say "root built in $((SECONDS - started)) s, $(du -sh "$ROOT" | cut -f1) on disk"
}

ensure_root() {
  mkdir -p "$CACHE" 2>/dev/null || { root_is_fresh && return 0; cannot_have "cannot create $CACHE"; }
  # One builder at a time; a second caller waits and then finds the root fresh.
  exec 9>"$CACHE/.lock"
  flock 9
  root_is_fresh || build_root
  flock -u 9
  exec 9>&-
}

# Runs as the namespace's first process: mounts, registers the i386 handler, enters the root.
inside() {  # <current folder> <command...>
  local here="$1"; shift
  mount -t proc proc "$ROOT/proc"
  mount --rbind /dev "$ROOT/dev"
  mount --rbind /sys "$ROOT/sys" 2>/dev/null || true
  mount -t tmpfs tmpfs "$ROOT/tmp"
  mount -t binfmt_misc binfmt_misc "$ROOT/proc/sys/fs/binfmt_misc"
  printf '%s' ":kit-i386:M::$I386_MAGIC:$I386_MASK:$ROOT/usr/bin/qemu-i386:POF" \
    >"$ROOT/proc/sys/fs/binfmt_misc/register"
  mkdir -p "$ROOT$checkout"
  mount --rbind "$checkout" "$ROOT$checkout"
  case "$here/" in
    "$checkout"/*) ;;
    *) here="$checkout" ;;
  esac
  local variables=()
  mapfile -t variables < <(env | grep -E "$PASSED_VARIABLES" || true)
  # Stay the parent of COMMAND: as the namespace's first process this shell reaps what Wine
  # leaves orphaned, and its exit ends everything still running inside.
  set +e
  chroot "$ROOT" env -i HOME=/root LANG=C.UTF-8 USER=root XDG_RUNTIME_DIR=/tmp/runtime-root \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${variables[@]}" \
    sh -c 'mkdir -m 700 "$XDG_RUNTIME_DIR" && cd "$1" && shift && exec "$@"' sh "$here" "$@"
  exit $?
}

main() {
  case "${1:-}" in
    --inside) shift; inside "$@" ;;
    --check) check_host; say "this machine can run the environment ($ROOT)"; exit 0 ;;
    --build) check_host; ensure_root; exit 0 ;;
    --) shift ;;
    '') echo "usage: $0 [--build | --check | [--] COMMAND [ARGS...]]" >&2; exit 2 ;;
  esac
  check_host
  ensure_root
  exec unshare --user --map-root-user --mount --pid --fork --kill-child -- \
    "$checkout/scripts/wow64-env.sh" --inside "$PWD" "$@"
}

main "$@"
