#!/bin/sh
# Runs the link tests. Wine 8 makes no junctions or symbolic links itself, but shows a Unix link
# inside the prefix as a folder link, so the links are made here, from the Linux side, before the
# test program runs, and removed after it.
#   links_test.sh <prefix's drive_c> <kit-wine.sh> <test program>
set -u
drive_c=$1
wine=$2
program=$3
product="$drive_c/Program Files/Orvane Corporation"
area="$drive_c/kit_links"

# rm on a link removes the link, never what it points at.
clean() {
    rm -rf "$area" "$product"
}

clean
mkdir -p "$area/outside" "$area/loop" "$product/Orvane Velloran"
echo keep >"$area/outside/keep.txt"
echo data >"$product/Orvane Velloran/readme.txt"
ln -s "$area/outside" "$product/Orvane Velloran/Data"
echo loop >"$area/loop/file.txt"
ln -s "$area/loop" "$area/loop/self"
ln -s "$area/outside" "$area/via"

"$wine" "$program"
status=$?
if [ "$(cat "$area/outside/keep.txt" 2>/dev/null)" != keep ]; then
    echo "the link's target lost its file" >&2
    status=1
fi
if [ "$(ls "$area/outside")" != keep.txt ]; then
    echo "a file was left in the link's target: $(ls "$area/outside")" >&2
    status=1
fi
clean
exit $status
