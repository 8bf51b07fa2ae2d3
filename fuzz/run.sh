#!/bin/sh
# Builds the query fuzz target with clang in build-query-fuzz/ (beside the program's build folders) and runs it
# for a bounded time. Usage: fuzz/run.sh [seconds, default 60] [extra libFuzzer options...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-query-fuzz"
seconds=${1:-60}
[ $# -gt 0 ] && shift

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target compile_query_fuzz

corpus="$build/corpus"
mkdir -p "$corpus"
cp -n "$here"/seeds/* "$corpus"/ 2>/dev/null || true
cd "$build"
ASAN_OPTIONS=detect_leaks=1 ./compile_query_fuzz -max_total_time="$seconds" -max_len=2048 -timeout=20 \
    -dict="$here/query.dict" -print_final_stats=1 "$@" "$corpus"
