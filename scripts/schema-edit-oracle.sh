#!/usr/bin/env bash
# Runs the independent schema-edit oracle against the program's designer over any number of
# seeds (each edit made in a document's window, SQLite's own ALTER TABLE or its 12-step
# rebuild the reference), in parallel slices, and prints each slice's tally and the first
# failing seed of the run, shrunk to the statements it needs.
#   scripts/schema-edit-oracle.sh [count] [first seed] [processes]
# The test program comes from the build tree (TABULO_BUILD_DIR, ./build by default): build it
# with   ninja -C build test_app_SchemaEditOracle
# SCHEMA_EDIT_KEEP_GOING=1 runs every seed, one line for each failing one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-1000}"
first="${2:-1}"
processes="${3:-3}"
build="${TABULO_BUILD_DIR:-$here/build}"
program="$build/tests/test_app_SchemaEditOracle"
if [ ! -x "$program" ]; then
    echo "No $program: build it first (ninja -C $build test_app_SchemaEditOracle)." >&2
    exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
slice=$(((count + processes - 1) / processes))
pids=()
for ((p = 0; p < processes; p++)); do
    start=$((first + p * slice))
    n=$((first + count - start < slice ? first + count - start : slice))
    [ "$n" -gt 0 ] || break
    mkdir -p "$work/$p"
    (HOME="$work/$p" XDG_RUNTIME_DIR="$work/$p" TMPDIR="$work/$p" QT_QPA_PLATFORM=offscreen \
        SCHEMA_EDIT_FIRST_SEED="$start" SCHEMA_EDIT_SEEDS="$n" \
        "$program" --gtest_brief=1 >"$work/$p.out" 2>&1 || true) &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid"; done
for ((p = 0; p < ${#pids[@]}; p++)); do
    grep -E '^(seeds|longest wait|seed [0-9]+ failed)' "$work/$p.out" || true
done
# Each slice stops at its first failing seed: the lowest is the run's first.
for ((p = 0; p < ${#pids[@]}; p++)); do
    if grep -q '^Seed [0-9]*:' "$work/$p.out"; then
        echo "first failing seed of slice $p:"
        sed -n '/^Seed [0-9]*:/,/^\[  FAILED/p' "$work/$p.out" | grep -v '^\[  FAILED'
        status=1
    fi
done
exit "$status"
