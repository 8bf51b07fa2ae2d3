#!/usr/bin/env bash
# Renders the main window to PNG under Xvfb: the screenshot driver (tests/mainwnd/screenshots) builds a
# fixture index in a temporary home, opens the window on it, runs a search, and writes one PNG per mode
# and theme (and the mini bar) into the output folder; then the options dialog's pages and the wizard,
# the AutoIndexer's window, the tools' windows and the file viewer's media and Show tabs.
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
# The options dialog's pages and the first-run wizard in both themes (rendered offscreen by its test binary).
if cmake --build "$build" --target config_ui_tests >/dev/null 2>&1; then
    rm -f "$out"/config-*.png
    ZU_SCREENSHOT_DIR="$out" "$build/tests/config/config_ui_tests" --gtest_filter='ConfigScreenshotTest.*' >/dev/null 2>&1 ||
        echo "screenshots: the options dialog's pictures failed" >&2
    echo "screenshots: $(ls "$out"/config-*.png 2>/dev/null | wc -l) PNGs of the options dialog in $out"
fi
# The AutoIndexer's window with the list of the changes it applied, in both themes (offscreen).
if cmake --build "$build" --target indexing_ui_tests >/dev/null 2>&1; then
    rm -f "$out"/autoindexer-*.png
    ZU_SCREENSHOT_DIR="$out" "$build/tests/indexing/indexing_ui_tests" --gtest_filter='IdxMonitorScreenshotTest.*' >/dev/null 2>&1 ||
        echo "screenshots: the AutoIndexer window's pictures failed" >&2
    echo "screenshots: $(ls "$out"/autoindexer-*.png 2>/dev/null | wc -l) PNGs of the AutoIndexer window in $out"
fi
# The tools' windows (File Tail, Folder Size, File Types, File Duplicates, Findwell, Text Tool and the checksum
# dialog, File Analyzer, Analysis) in both themes (offscreen).
if cmake --build "$build" --target tools_ui_tests >/dev/null 2>&1; then
    rm -f "$out"/filetail-*.png "$out"/foldersize-*.png "$out"/filetypes-*.png "$out"/finddups-*.png "$out"/findwell-*.png \
        "$out"/texttool-*.png "$out"/checksum-*.png "$out"/fileanalyzer-*.png "$out"/analysis-*.png
    ZU_SCREENSHOT_DIR="$out" "$build/tests/tools/tools_ui_tests" --gtest_filter='*ScreenshotTest.*' >/dev/null 2>&1 ||
        echo "screenshots: the tools' pictures failed" >&2
    echo "screenshots: $(ls "$out"/filetail-*.png "$out"/foldersize-*.png "$out"/filetypes-*.png "$out"/finddups-*.png \
        "$out"/findwell-*.png "$out"/texttool-*.png "$out"/checksum-*.png "$out"/fileanalyzer-*.png "$out"/analysis-*.png 2>/dev/null | wc -l) PNGs of the tools in $out"
fi
# The integrated tester's window after a run, in both themes (offscreen).
if cmake --build "$build" --target diag_ui_tests >/dev/null 2>&1; then
    rm -f "$out"/tester-*.png
    ZU_SCREENSHOT_DIR="$out" "$build/tests/diag/diag_ui_tests" --gtest_filter='*Screenshot*' >/dev/null 2>&1 ||
        echo "screenshots: the tester's pictures failed" >&2
    echo "screenshots: $(ls "$out"/tester-*.png 2>/dev/null | wc -l) PNGs of the integrated tester in $out"
fi
# The file viewer playing a song and a video, and a "Show..." result tab, in both themes (offscreen).
if cmake --build "$build" --target viewer_ui_tests >/dev/null 2>&1; then
    rm -f "$out"/viewer-*.png
    ZU_SCREENSHOT_DIR="$out" "$build/tests/viewer/viewer_ui_tests" --gtest_filter='*Screenshot*' >/dev/null 2>&1 ||
        echo "screenshots: the viewer's pictures failed" >&2
    echo "screenshots: $(ls "$out"/viewer-*.png 2>/dev/null | wc -l) PNGs of the viewer in $out"
fi
count=$(ls "$out"/main-*.png 2>/dev/null | wc -l)
echo "screenshots: $count PNGs in $out"
[ "$count" -ge 10 ]
