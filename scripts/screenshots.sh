#!/usr/bin/env bash
# Renders the main window to PNG under Xvfb: the screenshot driver (tests/mainwnd/screenshots) builds a
# fixture index in a temporary home, opens the window on it, runs a search, and writes one PNG per mode
# and theme (and the mini bar) into the output folder.
#   scripts/screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
out=${2:-$build/screenshots}

cmake --build "$build" --target zu_screenshots >/dev/null
mkdir -p "$out"
rm -f "$out"/main-*.png
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "screenshots: xvfb-run is missing (scripts/setup.sh installs the xvfb package)" >&2
    exit 1
fi
# The X platform of a real (virtual) display, not the offscreen one the tests use.
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1400x900x24" "$build/tests/mainwnd/zu_screenshots" "$out"
count=$(ls "$out"/main-*.png 2>/dev/null | wc -l)
echo "screenshots: $count PNGs in $out"
[ "$count" -ge 10 ]
