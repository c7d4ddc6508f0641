#!/usr/bin/env bash
# Takes the picture of the help box in docs/deploying.md: "Stagehand.exe /?" on a virtual X display.
# Needs a built out/kit-x64 and ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/help-box.png}"
export WINEPREFIX="$root/out/screenshot-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wine "$0/out/kit-x64/Stagehand.exe" "/?" &
  sleep 12
  import -window "Orvane(R) Tavi" "$1" || import -window root "$1"
  wineserver -k
' "$root" "$out"
echo "$out"
