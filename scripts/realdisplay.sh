#!/usr/bin/env bash
# The real-display check: runs the program on a virtual X server (Xvfb, 1600x1000) with a window manager
# (openbox), opens its windows through real input (xdotool keys and clicks), takes each picture from the
# server's own frame buffer and fails when a window's area is mostly unpainted (pure black, or still the
# pixels of what lay under it) or when the program exits on its own. Offscreen tests cannot see this: a
# widget grab paints on demand.
#
# The pictures come from the frame buffer that Xvfb keeps in a file (-fbdir), which is what a screen shows.
# `xwd -root` is not used: it rebuilds the root from each window's colormap, and as every Qt window has a
# colormap of its own it draws every window of a process after the first one pure black, for a minimal Qt
# program too.
#
#   scripts/realdisplay.sh [BUILD_FOLDER] [OUTPUT_FOLDER]     (pictures in build/screenshots/real/)
# Exit status 0 when every window was drawn; the last line says how many checks passed and failed.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
out=${2:-$build/screenshots/real}
exe="$build/zu-finder"

for tool in Xvfb openbox xdotool xwininfo xprop convert compare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "realdisplay: $tool is missing (scripts/setup.sh installs xvfb, openbox, xdotool, x11-utils, imagemagick)" >&2
        exit 1
    fi
done
[ -x "$exe" ] || cmake --build "$build" --target zu-finder >/dev/null || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/zu-realdisplay.XXXXXX")
mkdir -p "$out" "$work/fb"
rm -f "$out"/*.png
pids=() # every process this script started, ended at exit
cleanup() {
    local p
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        p=${pids[i]}
        kill "$p" 2>/dev/null
    done
    sleep 0.3
    for p in "${pids[@]}"; do
        kill -9 "$p" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Each check's result is a line of $work/results (checks also run in command substitutions).
ok() {
    echo "ok" >>"$work/results"
    echo "realdisplay: ok    $1" >&2
}
bad() {
    echo "FAIL" >>"$work/results"
    echo "realdisplay: FAIL  $1" >&2
}

# poll SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds or the time is up.
poll() {
    local nTenths=$(($1 * 10))
    shift
    local i
    for ((i = 0; i < nTenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# ---- The server and the window manager -------------------------------------------------------------------
exec 3>"$work/displayno"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -fbdir "$work/fb" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
exec 3>&-
if ! poll 20 test -s "$work/displayno"; then
    echo "realdisplay: Xvfb did not start: $(tail -n 3 "$work/xvfb.log")" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$work/displayno")"
export DISPLAY
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
openbox >"$work/openbox.log" 2>&1 &
pids+=("$!")
if ! poll 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'; then
    echo "realdisplay: openbox did not start" >&2
    exit 1
fi
fb="$work/fb/Xvfb_screen0"

# A home of its own: the index, the settings and the default index path (the home folder) are small.
make_home() { # make_home FOLDER
    mkdir -p "$1/user/Docs/sub"
    local i
    for i in 1 2 3 4 5 6; do
        printf 'lighthouse keeper number %d\nspinning wheel under the sea\n' "$i" >"$1/user/Docs/note$i.txt"
    done
    echo "hello world alpha beta" >"$1/user/Docs/sub/readme.md"
    echo "sea shells lighthouse" >"$1/user/Docs/sub/data.csv"
}
use_home() { # use_home FOLDER
    export ZUFINDER_HOME="$1" HOME="$1/user" XDG_RUNTIME_DIR="$1/xdg-run"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
make_home "$work/home"
use_home "$work/home"
if ! env -u DISPLAY "$exe" /Reindex "$HOME/Docs" >"$work/reindex.log" 2>&1; then
    echo "realdisplay: the index could not be built: $(tail -n 3 "$work/reindex.log")" >&2
    exit 1
fi

# ---- Pictures and windows -----------------------------------------------------------------------------------
# snap NAME: the screen as it is now, as $out/NAME.png.
snap() {
    convert "xwd:$fb" "png:$out/$1.png" 2>/dev/null
}
# visible_windows PID: the ids of the viewable windows of a process, one a line.
visible_windows() {
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort -n
}
# geometry WID: "X Y W H" of a window's inside, in screen coordinates.
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {if (w > 0 && h > 0) print x, y, w, h}'
}
# new_window PID BEFORE_LIST SECONDS: waits for a viewable window of PID that is not in BEFORE_LIST and
# prints its id (the largest when several came).
new_window() {
    local pid=$1 before=$2 secs=$3 i wid best area bestArea
    for ((i = 0; i < secs * 10; i++)); do
        best=
        bestArea=0
        for wid in $(visible_windows "$pid"); do
            grep -qx "$wid" <<<"$before" && continue
            read -r _ _ w h <<<"$(geometry "$wid")"
            area=$((${w:-0} * ${h:-0}))
            if [ "$area" -gt 16 ] && [ "$area" -gt "$bestArea" ]; then
                best=$wid
                bestArea=$area
            fi
        done
        if [ -n "$best" ]; then
            echo "$best"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
# main_window PID SECONDS: the largest viewable window of PID.
main_window() {
    new_window "$1" "" "$2"
}
# unpainted NAME BEFORE X Y W H: why the area of $out/NAME.png is unpainted (pure black over 60 % of it,
# or 97 % of it still as in $out/BEFORE.png), or nothing when it is drawn.
unpainted() {
    local name=$1 before=$2 x=$3 y=$4 w=$5 h=$6
    local crop="${w}x${h}+${x}+${y}"
    local black
    black=$(convert "$out/$name.png" -crop "$crop" +repage -fill white +opaque black \
        -format '%[fx:round(100*(1-mean))]' info: 2>/dev/null)
    if [ -z "$black" ]; then
        echo "no picture"
        return
    fi
    if [ "$black" -ge 60 ]; then
        echo "${black}% pure black"
        return
    fi
    if [ -n "$before" ] && [ -f "$out/$before.png" ]; then
        local diff
        diff=$(compare -metric AE \( "$out/$name.png" -crop "$crop" +repage \) \
            \( "$out/$before.png" -crop "$crop" +repage \) null: 2>&1 | awk '{print int($1)}')
        local same=$((100 - 100 * ${diff:-0} / (w * h)))
        if [ "$same" -ge 97 ]; then
            echo "${same}% as before it opened"
        fi
    fi
}
# last_band NAME X Y0 Y1: the middle of the lowest solid band (12 or more pixels of one colour other than
# the most common one) of the column X between Y0 and Y1 of $out/NAME.png: on the Home page, the last
# history entry's row. Fails when there is none.
last_band() {
    convert "$out/$1.png" -crop "1x$(($4 - $3))+$2+$3" +repage txt:- 2>/dev/null | awk -v y0="$3" '
        NR > 1 { split($1, a, /[,:]/); y = a[2] + y0; c = $3; n[c]++; col[NR] = c; ys[NR] = y; last = NR }
        END {
            bg = ""; for (c in n) if (bg == "" || n[c] > n[bg]) bg = c
            run = 0; best = -1
            for (i = 2; i <= last + 1; i++) {
                if (i <= last && col[i] == col[i - 1]) { run++; continue }
                if (run + 1 >= 12 && col[i - 1] != bg) best = ys[i - 1] - int(run / 2)
                run = 0
            }
            if (best < 0) exit 1
            print best
        }'
}
# settle NAME WID BEFORE TRIES: pictures the screen as NAME every 0.25 s until the window WID is drawn,
# at most TRIES times; prints the window's geometry when it is drawn, else why not, and fails.
settle() {
    local name=$1 wid=$2 before=$3 tries=$4 geo why=unpainted i
    for ((i = 0; i < tries; i++)); do
        sleep 0.25
        snap "$name"
        geo=$(geometry "$wid")
        if [ -z "$geo" ]; then
            echo "the window went away"
            return 1
        fi
        # shellcheck disable=SC2086
        why=$(unpainted "$name" "$before" $geo)
        if [ -z "$why" ]; then
            echo "$geo"
            return 0
        fi
    done
    echo "window $wid at $geo is unpainted: $why (picture $out/$name.png)"
    return 1
}
# check NAME WID BEFORE: as settle for up to 10 s, and counts the result.
check() {
    local msg
    if msg=$(settle "$1" "$2" "$3" 40); then
        ok "$1 ($msg)"
    else
        bad "$1: $msg"
        return 1
    fi
}
# alive PID WHAT: fails the check when the process has ended.
alive() {
    if ! kill -0 "$1" 2>/dev/null; then
        bad "$2: the program exited on its own"
        return 1
    fi
}
# key KEYS...: real key presses to the focused window.
key() {
    xdotool key --delay 80 "$@"
    sleep 0.2
}
# gone WID: waits until the window is no longer viewable (at most 5 s).
gone() {
    poll 5 sh -c "! xwininfo -id $1 2>/dev/null | grep -q IsViewable"
}

# press_menu_keys PID KEYS... [-- ITEM_KEYS...]: presses KEYS; when ITEM_KEYS follow, waits for the menu
# that KEYS open first (a key sent before it exists is lost) and picks in it with ITEM_KEYS.
press_menu_keys() {
    local pid=$1 keys=() items=() menu before
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        keys+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    items=("$@")
    before=$(visible_windows "$pid")
    key "${keys[@]}"
    if [ ${#items[@]} -gt 0 ]; then
        if menu=$(new_window "$pid" "$before" 10); then
            key "${items[@]}"
            gone "$menu"
        fi
    fi
}
# activate WID: gives a window that the window manager manages the keyboard (popups have it already).
activate() {
    if ! xwininfo -id "$1" 2>/dev/null | grep -q "Override Redirect State: yes"; then
        timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1
    fi
}

# popup NAME PID KEYS...: presses KEYS in the program PID, waits for the window they open, checks it.
# Prints the window's id.
popup() {
    local name=$1 pid=$2
    shift 2
    local before wid
    before=$(visible_windows "$pid")
    snap "$name-before"
    press_menu_keys "$pid" "$@"
    if ! wid=$(new_window "$pid" "$before" 10); then
        bad "$name: no window opened"
        alive "$pid" "$name"
        return 1
    fi
    check "$name" "$wid" "$name-before"
    alive "$pid" "$name"
    activate "$wid"
    echo "$wid"
}

echo "realdisplay: display $DISPLAY, pictures in $out"

# ---- The main window and its popups ----------------------------------------------------------------------
snap desktop
"$exe" >"$work/main.log" 2>&1 &
app=$!
pids+=("$app")
if main=$(main_window "$app" 30); then
    check main-home "$main" desktop
    read -r mx my mw _ <<<"$(geometry "$main")"
    activate "$main"

    # The title menus: File, Options and Tools by their keys; Help right of Tools.
    for menu in file:alt+f options:alt+o tools:alt+t; do
        if wid=$(popup "menu-${menu%%:*}" "$app" "${menu#*:}"); then
            [ "${menu%%:*}" = file ] && read -r fx fy _ _ <<<"$(geometry "$wid")"
            [ "${menu%%:*}" = tools ] && read -r tx ty _ _ <<<"$(geometry "$wid")"
            key Escape
            gone "$wid"
        fi
    done
    if [ -n "${tx:-}" ]; then
        before=$(visible_windows "$app")
        snap menu-help-before
        xdotool mousemove $((tx + 80)) $((ty - 12)) click 1
        if wid=$(new_window "$app" "$before" 10); then
            check menu-help "$wid" menu-help-before
            key Escape
            gone "$wid"
        else
            bad "menu-help: no window opened (a click at $((tx + 80)),$((ty - 12)))"
        fi
    fi

    # A message box: Options > Clear Search History asks first.
    if wid=$(popup messagebox-clear-history "$app" alt+o -- Up Up Return); then
        key Escape
        gone "$wid"
    fi

    # The options dialog, each page (Ctrl+Tab turns them), and the folder picker of its Paths page.
    if wid=$(popup options-general "$app" alt+o -- Up Return); then
        options=$wid
        activate "$options"
        prev="options-general"
        for page in system domains paths files statistics about; do
            # A page turn whose key went nowhere (the dialog not yet active) is pressed once more.
            for _ in 1 2 3; do
                key ctrl+Tab
                settle "options-$page" "$options" "$prev" 12 >/dev/null && break
                activate "$options"
            done
            check "options-$page" "$options" "$prev"
            prev="options-$page"
            if [ "$page" = paths ]; then
                if picker=$(popup options-paths-folder-picker "$app" alt+i); then
                    key Escape
                    gone "$picker"
                fi
            fi
        done
        alive "$app" options
        key Tab
        snap focus-mark-options
        key Escape
        gone "$options"
    fi

    # A search from the Search mode: the list and the viewer with its match; then the combo's drop-down
    # (its history).
    activate "$main"
    snap search-before
    key alt+s
    xdotool type --delay 40 "lighthouse"
    key Return
    check main-search-viewer "$main" search-before
    if wid=$(popup combo-dropdown "$app" alt+Down); then
        key Escape
        gone "$wid"
    fi
    # Tab moves the keyboard focus with its mark (a picture to look at: a mark is too small to count here).
    key Tab Tab
    snap focus-mark-main
    key shift+Tab shift+Tab

    # A Home history entry runs its search: the window must show it, not the Home page it left.
    if [ -n "${fx:-}" ]; then
        xdotool mousemove $((fx + 297)) $((fy - 13)) click 1 # Home
        sleep 0.5
        check main-home-history "$main" ""
        snap home-before
        if ey=$(last_band home-before $((mx + mw / 2 - 90)) $((my + 40)) $((my + 500))); then
            xdotool mousemove $((mx + mw / 2 - 90)) "$ey" click 1 # the history entry
            check main-home-entry-ran "$main" home-before
        else
            bad "main-home-entry-ran: no history entry on the Home page (picture $out/home-before.png)"
        fi
    fi

    # The auto-complete popup of the Advanced mode.
    key alt+a
    key ctrl+a BackSpace
    before=$(visible_windows "$app")
    snap autocomplete-before
    xdotool type --delay 120 "ligh"
    if wid=$(new_window "$app" "$before" 10); then
        check autocomplete "$wid" autocomplete-before
        key Escape
    else
        bad "autocomplete: no popup opened"
    fi

    # Explore mode.
    snap explore-before
    key alt+e
    check main-explore "$main" explore-before

    # Pin: the always-on-top, frameless mini search bar, and back to the full window; the program runs on.
    snap mini-before
    xdotool mousemove $((mx + mw - 17)) $((my + 17)) click 1
    if poll 10 sh -c "xwininfo -id $main | grep -q 'Width: 500'"; then
        check mini-bar "$main" mini-before
        read -r bx by bw _ <<<"$(geometry "$main")"
        snap full-before
        xdotool mousemove $((bx + bw - 149)) $((by + 17)) click 1
        if poll 10 sh -c "xwininfo -id $main | grep -q 'Width: $mw'"; then
            check main-after-mini "$main" full-before
        else
            bad "main-after-mini: the full window did not come back"
        fi
    else
        bad "mini-bar: Pin did not make the mini bar"
    fi
    alive "$app" "mini bar"

    # The light theme (the Dark Mode button, left of Opacity and Pin): the window, a title menu and the
    # options dialog are drawn again in it; the tools below start in it too, as the setting is saved.
    activate "$main"
    snap light-before
    xdotool mousemove $((mx + mw - 95)) $((my + 17)) click 1
    check main-light "$main" light-before
    if wid=$(popup menu-file-light "$app" alt+f); then
        key Escape
        gone "$wid"
    fi
    if wid=$(popup options-light "$app" alt+o -- Up Return); then
        key Escape
        gone "$wid"
    fi
    alive "$app" "light theme"

    # The AutoIndexer's window, shown by the Tools menu (there is no tray here).
    "$exe" /AutoIndex >"$work/autoindex.log" 2>&1 &
    indexer=$!
    pids+=("$indexer")
    if poll 20 test -S "$ZUFINDER_HOME/run/bus/$indexer.sock"; then
        activate "$main"
        snap autoindexer-before
        press_menu_keys "$app" alt+t -- Down Down Down Return
        if wid=$(new_window "$indexer" "" 15); then
            check autoindexer "$wid" autoindexer-before
        else
            bad "autoindexer: its window did not open"
        fi
    else
        bad "autoindexer: it did not start listening"
    fi
    alive "$indexer" autoindexer
    kill "$indexer" 2>/dev/null
    alive "$app" "main window"
else
    bad "main window: it did not open: $(tail -n 3 "$work/main.log")"
fi

# ---- The tools, each the process of its run mode ----------------------------------------------------------
snap tools-before
for tool in FileTail FolderSize FindTypes FindDups TextTool FileAnalyzer Analysis; do
    "$exe" "/$tool" >"$work/$tool.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    if wid=$(main_window "$pid" 30); then
        check "tool-$tool" "$wid" tools-before
        alive "$pid" "tool-$tool"
    else
        bad "tool-$tool: its window did not open: $(tail -n 3 "$work/$tool.log")"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
done
kill "$app" 2>/dev/null

# ---- The first run: the wizard and its folder picker ------------------------------------------------------
make_home "$work/first"
use_home "$work/first"
sleep 0.5
snap wizard-before
"$exe" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
if wizard=$(main_window "$first" 30); then
    check wizard "$wizard" wizard-before
    activate "$wizard"
    if picker=$(popup wizard-folder-picker "$first" alt+i); then
        key Escape
        gone "$picker"
    fi
    alive "$first" wizard
else
    bad "wizard: it did not open: $(tail -n 3 "$work/first.log")"
fi

passed=$(grep -c '^ok$' "$work/results" 2>/dev/null)
failed=$(grep -c '^FAIL$' "$work/results" 2>/dev/null)
echo "realdisplay: ${passed:-0} passed, ${failed:-0} failed; pictures in $out"
[ "${failed:-0}" -eq 0 ] && [ "${passed:-0}" -gt 0 ]
