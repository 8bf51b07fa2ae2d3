#!/bin/bash
# reindex_beside_searches.sh: how long a command-line re-index takes alone and beside other processes that
# run wildcard searches all the time (each search a pattern not seen before, so that every one makes a new
# wildcard plan, as a user typing does), through the built executable.
#
#   bench/reindex_beside_searches.sh BUILD_DIR CORPUS [SEARCHERS] [PASSES]
#
# BUILD_DIR holds zu-finder and bench/query_bench; CORPUS is a folder to index (read only; a copy of
# /usr/share/doc is the usual one). A fresh ZUFINDER_HOME under $TMPDIR gets the first run's index of
# CORPUS; then PASSES (default 3) re-indexes of the unchanged CORPUS run alone, and PASSES more beside
# SEARCHERS (default 2) query_bench processes, each searching a new list of 50 patterns ("abcd*", four
# letters of a word of the corpus) over and over. Prints each pass's seconds and exit code, the searches
# the searchers ran, and the machine's load.
set -u
USAGE="usage: reindex_beside_searches.sh BUILD_DIR CORPUS [SEARCHERS] [PASSES]"
if [ "${1:-}" = --help ]; then
    echo "$USAGE"
    exit 0
fi
for a in "$@"; do
    case "$a" in -*) echo "unknown option: $a" >&2; echo "$USAGE" >&2; exit 2 ;; esac
done
if [ $# -lt 2 ] || ! [[ "${3:-2}${4:-3}" =~ ^[0-9]+$ ]]; then
    echo "$USAGE" >&2
    exit 2
fi
BUILD=$1
CORPUS=$2
SEARCHERS=${3:-2}
PASSES=${4:-3}
EXE="$BUILD/zu-finder"
QB="$BUILD/bench/query_bench"
for f in "$EXE" "$QB"; do
    [ -x "$f" ] || { echo "not found: $f" >&2; exit 2; }
done

HOME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/reindex-bench.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/user"
export ZUFINDER_HOME="$HOME_DIR" HOME="$HOME_DIR/user"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

pass() { # prints "seconds exit-code"
    local t0 t1 rc
    t0=$(date +%s.%N)
    "$EXE" /Reindex "$CORPUS" >>"$HOME_DIR/passes.txt" 2>&1
    rc=$?
    t1=$(date +%s.%N)
    printf '%.2f s, exit %d\n' "$(echo "$t1 - $t0" | bc)" "$rc"
}

echo "first run (the install's index of $CORPUS): $(pass)"
grep -rhoa '[a-z]\{6,\}' "$CORPUS" 2>/dev/null | head -200000 | cut -c1-4 | sort -u >"$HOME_DIR/prefixes.txt"
echo "prefixes: $(wc -l <"$HOME_DIR/prefixes.txt")"

for i in $(seq "$PASSES"); do
    echo "alone, pass $i: $(pass)"
done

searcher() { # $1: its number
    local n=0
    while :; do
        shuf -n 50 "$HOME_DIR/prefixes.txt" | awk '{ printf "-\t%s*\n", $1 }' >"$HOME_DIR/q$1.tsv"
        "$QB" --home "$HOME_DIR" --queries "$HOME_DIR/q$1.tsv" --repeat 1 >/dev/null 2>&1
        n=$((n + 50))
        echo "$n" >"$HOME_DIR/searched$1.txt"
    done
}
for k in $(seq "$SEARCHERS"); do
    searcher "$k" &
done
sleep 5 # the searchers are under way
for i in $(seq "$PASSES"); do
    echo "beside $SEARCHERS searchers, pass $i: $(pass)"
done
kill $(jobs -p) 2>/dev/null
wait 2>/dev/null
echo "patterns searched (each twice): $(cat "$HOME_DIR"/searched*.txt 2>/dev/null | paste -sd+ | bc)"
grep -i 'schema\|fail' "$HOME_DIR/passes.txt" | sort | uniq -c | head -5
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
