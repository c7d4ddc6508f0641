#!/bin/sh
# The set-up of the shipped-kit tests: waits until the setup folder under test is there, so that
# the rest of the 32-bit set need not wait for it (scripts/test.sh starts the set while its release
# test is still signing the folder).
#   wait-for-kit.sh <setup folder> [<ready mark> <give-up mark>]
# With marks, the folder is complete once the ready mark exists; the give-up mark says that no
# ready mark will come (the release test ended). The marks are files; nothing announces them, so
# they are looked for once a second.
kit="$1"; ready="${2:-}"; give_up="${3:-}"
if [ -n "$ready" ]; then
  while [ ! -e "$ready" ]; do
    if [ -e "$give_up" ] && [ ! -e "$ready" ]; then
      echo "the setup folder $kit never became ready: its maker ended without it (see the release test)"
      exit 1
    fi
    sleep 1
  done
fi
for program in Stagehand.exe Quillmark.dll Sweeper32.exe Sweeper64.exe; do
  [ -f "$kit/$program" ] || { echo "the setup folder $kit has no $program"; exit 1; }
done
echo "setup folder ready: $kit"
