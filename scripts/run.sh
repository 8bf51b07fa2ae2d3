#!/usr/bin/env bash
# Builds Zu-Finder and starts it; every argument goes to the program.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"

"$top/scripts/setup.sh" "$build/_deps/sqlite" >&2
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zu-finder >&2
exec "$build/zu-finder" "$@"
