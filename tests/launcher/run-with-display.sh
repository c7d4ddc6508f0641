#!/bin/sh
# Runs a Windows test program on a virtual X display, in a prefix of its own: the shared prefix's
# desktop process was started without a display.
#   run-with-display.sh <kit-wine.sh> <prefix folder> <program> [args...]
# KIT_DISPLAY_FROM: the first display number to try (xvfb-run takes the first free one from there).
wine_runner="$1"; prefix="$2"; shift 2
export KIT_WINEPREFIX="$prefix"
KIT_WINE_DESKTOP=later "$wine_runner" --init || exit 1
# --init leaves the prefix's wineserver running without a display; the program must start it and
# the desktop afresh on the virtual one.
"$wine_runner" --kill
xvfb-run -a -n "${KIT_DISPLAY_FROM:-99}" -s "-screen 0 1024x768x24" "$wine_runner" "$@"
status=$?
"$wine_runner" --kill
exit $status
