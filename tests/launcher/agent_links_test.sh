#!/bin/sh
# Runs the agent files' link tests. Wine 8 makes no junctions or symbolic links itself, but shows
# a Unix link inside the prefix as a folder link, so the links are made here, from the Linux side,
# before the test program runs, and removed after it. What the links point at must come out as
# it was put there.
#   agent_links_test.sh <prefix's drive_c> <kit-wine.sh> <test program>
set -u
drive_c=$1
wine=$2
program=$3
area="$drive_c/kit_agent_links"
common64="$drive_c/Program Files/Common Files/Orvane Corporation"
common32="$drive_c/Program Files (x86)/Common Files/Orvane Corporation"
orvane="$drive_c/ProgramData/Orvane"
info="orvane/OrvaneServicesManagerKPZ/updateinfo/7c2e9f41-58d3-4b0a-9e6c-31fa5d82b097.xml"

# rm on a link removes the link, never what it points at.
clean() {
    rm -rf "$area" "$common64" "$common32" "$orvane"
}

clean
mkdir -p "$area/agent" "$area/inside" "$(dirname "$area/$info")" "$common64" "$common32/TaviAgent" \
    "$area/victim" "$area/plain"
echo victim >"$area/agent/fwv001.dll"
echo victim >"$area/inside/keep.txt"
echo victim >"$area/$info"
# A plain folder holding, under the names of files to be copied there, a hard link and a file link
# to files elsewhere.
echo victim >"$area/victim/hard.dll"
echo victim >"$area/victim/soft.dll"
ln "$area/victim/hard.dll" "$area/plain/hard.dll"
ln -s "$area/victim/soft.dll" "$area/plain/soft.dll"
ln -s "$area/agent" "$common64/TaviAgent"
ln -s "$area/orvane" "$orvane"
ln -s "$area/inside" "$common32/TaviAgent/fwv00new"

"$wine" "$program"
status=$?
for kept in agent/fwv001.dll inside/keep.txt "$info" victim/hard.dll victim/soft.dll; do
    if [ "$(cat "$area/$kept" 2>/dev/null)" != victim ]; then
        echo "the link's target lost or changed $kept" >&2
        status=1
    fi
done
for folder in agent inside "$(dirname "$info")" victim; do
    expected=1
    [ "$folder" = victim ] && expected=2
    if [ "$(ls "$area/$folder" | wc -l)" != $expected ]; then
        echo "a file was left in the link's target $folder: $(ls "$area/$folder")" >&2
        status=1
    fi
done
clean
exit $status
