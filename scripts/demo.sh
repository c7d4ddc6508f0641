#!/usr/bin/env bash
# The kit's main job on an embedded default: builds what it runs (the x86-64 kit, the demo
# package, the runtime-package stand-in and the demo runner; no test program), assembles a demo
# setup folder (the x86-64 kit, the demo package "x64\Orvane(R) Tavi.msi" and the stand-in) and
# runs "Stagehand.exe /APP /v/qn" from it under Wine in a fresh prefix. Prints the installer
# command, the launcher's exit code, what got installed and the unified log.
#   scripts/demo.sh [launcher arguments]      (default: /APP /v/qn)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --demo
"$root/scripts/build.sh" --demo

demo="$root/out/demo"
setup="$demo/setup"
rm -rf "$setup"
mkdir -p "$setup/x64"
for program in Stagehand.exe Quillmark.dll Sweeper64.exe Sweeper32.exe; do
  cp "$root/build/x64/bin/$program" "$setup/"
done
cp "$root/build/x64/demo/OrvaneTavi.msi" "$setup/x64/Orvane(R) Tavi.msi"
for extra in "$root"/build/x64/demo/setup-extras/*; do
  [ -e "$extra" ] && cp -r "$extra" "$setup/"
done
echo "Setup folder $setup:"
(cd "$setup" && find . -type f | sort | sed 's/^/  /')

export WINEPREFIX="$demo/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
echo "Making a fresh Wine prefix $WINEPREFIX ..."
wineboot -i >/dev/null 2>&1
wineserver -w

if [ $# -eq 0 ]; then set -- /APP /v/qn; fi
wine "$root/build/x64/bin/DemoRunner.exe" "$(winepath -w "$setup")" "$@"
wineserver -w
