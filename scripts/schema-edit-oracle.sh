#!/usr/bin/env bash
# Runs the independent schema-edit oracle against the program's designer over any number of
# seeds (each edit made in a document's window, SQLite's own ALTER TABLE or its 12-step
# rebuild the reference), in parallel slices, and prints each slice's tally and the first
# failing seed of the run, shrunk to the statements it needs.
#   scripts/schema-edit-oracle.sh [count] [first seed] [processes]
# The test program comes from the build tree (TABULO_BUILD_DIR, ./build by default): build it
# with   ninja -C build test_app_SchemaEditOracle
# SCHEMA_EDIT_KEEP_GOING=1 runs every seed, one line for each failing one (unshrunk: run the
# seed alone to shrink it). A seed that crashes the program or hangs (the test names a seed
# that takes ten minutes) is a failure of its own: the line names it and the slice goes on
# with the next seed. SCHEMA_EDIT_OUT=folder keeps each slice's output there (while a slice runs
# its progress: grep -h started folder/*.part | tail). SCHEMA_EDIT_GENERATOR=twins runs the
# twins generator (Unicode case twins as names, foreign keys between them, TEMP objects of the
# same names) instead of the mixed one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-1000}"
first="${2:-1}"
processes="${3:-3}"
build="${TABULO_BUILD_DIR:-$here/build}"
program="$build/tests/test_app_SchemaEditOracle"
case "${SCHEMA_EDIT_GENERATOR:-mixed}" in
    mixed) filter='*DesignerEdits*' ;;
    twins) filter='*TwinNames*' ;;
    *) echo "SCHEMA_EDIT_GENERATOR is 'mixed' or 'twins'" >&2; exit 2 ;;
esac
if [ ! -x "$program" ]; then
    echo "No $program: build it first (ninja -C $build test_app_SchemaEditOracle)." >&2
    exit 2
fi
if [ -n "${SCHEMA_EDIT_OUT:-}" ]; then
    work="$SCHEMA_EDIT_OUT"
    mkdir -p "$work"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi

# Runs seeds [start, start + n) in one slice; where the program ends without its tally (a
# crash, or a hang the test named), the seed it was on is reported and the rest run on.
slice() {
    local p="$1" start="$2" n="$3" end=$(($2 + $3)) rc last
    : >"$work/$p.out"
    while [ "$start" -lt "$end" ]; do
        mkdir -p "$work/home-$p"
        rc=0
        HOME="$work/home-$p" XDG_RUNTIME_DIR="$work/home-$p" TMPDIR="$work/home-$p" QT_QPA_PLATFORM=offscreen \
            SCHEMA_EDIT_FIRST_SEED="$start" SCHEMA_EDIT_SEEDS=$((end - start)) \
            "$program" --gtest_brief=1 --gtest_filter="$filter" >"$work/$p.part" 2>&1 || rc=$?
        cat "$work/$p.part" >>"$work/$p.out"
        rm -rf "$work/home-$p"
        grep -q '^seeds [0-9]* to' "$work/$p.part" && break
        last=$(grep -o '^seed [0-9]* started' "$work/$p.part" | tail -1 | cut -d' ' -f2)
        if [ -z "$last" ]; then
            echo "seeds $start to $((end - 1)): the program ended ($rc) before its first seed" >>"$work/$p.out"
            break
        fi
        grep -q "^seed $last hung" "$work/$p.part" || echo "seed $last failed: the program ended ($rc)" >>"$work/$p.out"
        start=$((last + 1))
    done
}

size=$(((count + processes - 1) / processes))
pids=()
for ((p = 0; p < processes; p++)); do
    start=$((first + p * size))
    n=$((first + count - start < size ? first + count - start : size))
    [ "$n" -gt 0 ] || break
    slice "$p" "$start" "$n" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid"; done
for ((p = 0; p < ${#pids[@]}; p++)); do
    grep -E '^(seeds|longest wait|seed [0-9]+ (failed|hung))' "$work/$p.out" || true
    grep -qE '^seed [0-9]+ (failed|hung)' "$work/$p.out" && status=1
done
# Each slice stops at its first failing seed, shrunk (with SCHEMA_EDIT_KEEP_GOING=1 the first
# it met, unshrunk): the lowest is the run's first.
for ((p = 0; p < ${#pids[@]}; p++)); do
    if grep -q '^Seed [0-9]*:' "$work/$p.out"; then
        echo "first failing seed of slice $p:"
        sed -n '/^Seed [0-9]*:/,/^\[  FAILED/p' "$work/$p.out" | grep -v '^\[  FAILED' | sed '/^$/q'
        status=1
    fi
done
exit "$status"
