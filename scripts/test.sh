#!/usr/bin/env bash
# Builds Zu-Finder with every test and runs them all; builds the headless core alone, without Qt Widgets
# (so that a widget include in the core fails), and runs its tests; then runs the core tests and the
# window-side tests marked "sanitize" once more in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; beside the offscreen tests, the real-display check (scripts/realdisplay.sh) opens
# the program's windows on Xvfb through real input and fails on one that stays unpainted. The last line says
# how many passed and failed; the lines before it name what failed, and the tests that passed only when run
# a second time (a test that fails once is run once more, and is named here all the same).
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"
asan="$top/build/asan"
core="$top/build/core"

"$top/scripts/setup.sh" "$build/_deps/sqlite" || exit 1

werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc 2>/dev/null || echo 4)
passed=0
failed=0
skipped=0
status=0
failures=() # what failed, said again at the end
flaky=()    # tests that failed once and passed when run again

# run_ctest FOLDER LOG [ctest args...]: runs ctest, adds its counts to the totals.
run_ctest() {
    local dir=$1 log=$2
    shift 2
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 --repeat until-pass:2 \
        -j "$jobs" "$@") 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local summary name
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$summary" ]; then
        failures+=("ctest in $dir: no summary (see $log)")
        failed=$((failed + 1))
        status=1
        return
    fi
    # A test's first failure is a line "N/M Test #K: NAME ...***Failed" (or Timeout, or Exception; a skipped
    # test's "***Skipped" is none); its final result is in the list after "The following tests FAILED:".
    while read -r name; do
        if sed -n '/^The following tests FAILED:/,$p' "$log" | grep -qE "[0-9]+ - $name \("; then
            failures+=("$name (in $dir)")
        else
            flaky+=("$name (in $dir)")
        fi
    done < <(grep -E '^[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" | grep -E '\*\*\*|Not Run|Exception' | grep -v '\*\*\*Skipped' |
        sed -E 's/^[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/' | sort -u)
    local f t s
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
    s=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log")
    passed=$((passed + t - f - s))
    failed=$((failed + f))
    skipped=$((skipped + s))
    [ "$rc" -eq 0 ] && [ "$f" -eq 0 ] || status=1
}

# run_step NAME COMMAND...: runs a checking script; it counts as one test.
run_step() {
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failures+=("$name")
        failed=$((failed + 1))
        status=1
    fi
}

# run_step_twice NAME COMMAND...: as run_step, but a check driven by real input that failed once is run once
# more (a key or a click can be lost on a loaded machine); a second failure counts.
run_step_twice() {
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    elif echo "$name: failed once; running it again" && "$@"; then
        flaky+=("$name")
        passed=$((passed + 1))
    else
        failures+=("$name")
        failed=$((failed + 1))
        status=1
    fi
}

mkdir -p "$build"
echo "== format (clang-format over src/, tests/, bench/ and fuzz/)"
if (cd "$top" && git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' |
    xargs -0 clang-format --dry-run --Werror) >"$top/build/format.log" 2>&1; then
    passed=$((passed + 1))
else
    head -n 40 "$top/build/format.log"
    echo "format: the files above differ from .clang-format (run clang-format -i on them)"
    failures+=("format: $(grep -cE '^[^ ].*: (error|warning):' "$top/build/format.log") places differ from .clang-format")
    failed=$((failed + 1))
    status=1
fi

echo "== build"
if cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZU_WERROR=$werror &&
    cmake --build "$build"; then
    echo "== tests"
    run_ctest "$build" "$build/ctest.log"
else
    failures+=("release build")
    failed=$((failed + 1))
    status=1
fi

echo "== screenshots (the main window under Xvfb, PNGs in build/screenshots)"
run_step screenshots "$top/scripts/screenshots.sh" "$build" "$build/screenshots"

echo "== real display (the program on Xvfb with openbox, driven by xdotool; PNGs in build/screenshots/real)"
run_step_twice "real display" "$top/scripts/realdisplay.sh" "$build" "$build/screenshots/real"

echo "== core-only build (no Qt Widgets) and its tests"
if cmake -S "$top" -B "$core" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZU_CORE_ONLY=ON -DZU_BUILD_BENCH=OFF \
    -DZU_SQLITE_DIR="$build/_deps/sqlite" -DZU_WERROR=$werror &&
    cmake --build "$core" --target zu_core_tests; then
    run_ctest "$core" "$core/ctest.log" -L core
else
    failures+=("core-only build")
    failed=$((failed + 1))
    status=1
fi

echo "== sanitizer build (core tests)"
if cmake -S "$top" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZU_SANITIZE=ON -DZU_BUILD_BENCH=OFF \
    -DZU_SQLITE_DIR="$build/_deps/sqlite" -DZU_WERROR=$werror &&
    cmake --build "$asan" --target zu_core_tests zu_sanitize_tests; then
    echo "== core tests under the sanitizers"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
        run_ctest "$asan" "$asan/ctest.log" -L 'core|sanitize'
else
    failures+=("sanitizer build")
    failed=$((failed + 1))
    status=1
fi

echo "== summary"
for f in "${flaky[@]}"; do
    echo "passed only when run again: $f"
done
for f in "${failures[@]}"; do
    echo "FAILED: $f"
done
echo "$passed passed, $failed failed, $skipped skipped"
exit $status
