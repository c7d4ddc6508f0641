#!/bin/sh
# Runs the tests of a log folder reached through a link. Wine 8 makes no junctions itself but
# shows a Unix link inside the prefix as a folder link, so the folders are put behind links here,
# from the Linux side, before the test program runs, and put back after it:
#   local  the local application data folder of the prefix's user
#   both   that folder and the machine's program data folder
#   linked_folders_test.sh <prefix's drive_c> <kit-wine.sh> local|both <test program> [arguments...]
set -u
drive_c=$1
wine=$2
which=$3
shift 3
# Wine names the profile folder after the Unix user.
local_folder="$drive_c/users/${USER:-$(id -un)}/AppData/Local"
[ -e "$local_folder" ] || local_folder="$drive_c/users/$(id -un)/AppData/Local"
machine_folder="$drive_c/ProgramData"

link() {  # <folder> <where its content goes>: the folder becomes a link to that place
    mv "$1" "$2" && ln -s "$2" "$1"
}

unlink_back() {  # <folder> <where its content went>: rm on a link removes the link, never its target
    if [ -L "$1" ] && [ -d "$2" ]; then
        rm "$1" && mv "$2" "$1"
    fi
}

restore() {
    unlink_back "$local_folder" "$drive_c/kit_moved_local"
    unlink_back "$machine_folder" "$drive_c/kit_moved_programdata"
}

restore  # what an interrupted run left
trap restore EXIT
trap 'exit 1' INT TERM
[ -d "$local_folder" ] || { echo "no local application data folder at $local_folder" >&2; exit 1; }
link "$local_folder" "$drive_c/kit_moved_local" || exit 1
if [ "$which" = both ]; then
    link "$machine_folder" "$drive_c/kit_moved_programdata" || exit 1
fi
"$wine" "$@"
