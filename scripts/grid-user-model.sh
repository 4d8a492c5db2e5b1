#!/usr/bin/env bash
# Runs the user-side grid model (tests/support/GridUser*) through the program's own document
# window (tests/app/UserSide/GridUserWindow) on any number of seeded sequences outside the
# suite, and prints the first sequence that differs from plain SQL, shrunk to the fewest
# steps that still differ (with the seed and the steps to replay it).
#   scripts/grid-user-model.sh [sequences] [first seed] [processes]
# defaults: 2000 sequences from seed 1, in 2 processes; each process runs chunks of
# TABULO_GRID_MODEL_CHUNK sequences (250), each chunk one test program run with a home of
# its own. The test program comes from build/ (TABULO_BUILD_DIR), or is
# TABULO_GRID_MODEL_PROGRAM. With TABULO_GRID_MODEL_COUNT_ALL=1 every sequence is played
# and each one that differs listed (seed and difference), none shrunk; with
# TABULO_GRID_MODEL_REPORTS naming a folder, each difference's whole report (its steps) is
# written there as seed-N.txt, and the window driver's second tries in driver-retries.txt.
# TABULO_GRID_MODEL_FOCUS=replace draws the tables whose rows SQLite deletes or puts in by
# REPLACE and the tables whose every column has a default (=all: among the rest);
# TABULO_GRID_MODEL_STALE_ROWS=1 lets a grid keep rows the file lost, judging the next act on
# one (it must be refused). Both reach the test program as they are.
# One sequence again,
# as a report names it:
#   TABULO_GRID_MODEL_REPLAY="seed:step,step,..." build/tests/test_app_GridUserWindow
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TABULO_BUILD_DIR:-$here/build}"
program="${TABULO_GRID_MODEL_PROGRAM:-$build/tests/test_app_GridUserWindow}"
total="${1:-2000}"
first="${2:-1}"
processes="${3:-2}"
chunk="${TABULO_GRID_MODEL_CHUNK:-250}"
if [ ! -x "$program" ]; then
    echo "No $program: build it first (ninja -C $build test_app_GridUserWindow)." >&2
    exit 2
fi
export QT_QPA_PLATFORM=offscreen
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# One chunk: its sequences in one process with a home of its own; the log is kept.
run_chunk() {
    local seed="$1" count="$2" log="$logs/$1.log"
    local home
    home="$(mktemp -d)"
    if HOME="$home" XDG_RUNTIME_DIR="$home" TMPDIR="$home" TABULO_GRID_MODEL_SEED="$seed" \
        TABULO_GRID_MODEL_SEQUENCES="$count" "$program" >"$log" 2>&1; then
        rm -rf "$home"
        return 0
    fi
    rm -rf "$home"
    # Counting every difference: a chunk that ran to its end stops nothing.
    if [ -n "${TABULO_GRID_MODEL_COUNT_ALL:-}" ] && grep -aq '^GRID MODEL SEQUENCES RAN' "$log"; then
        return 0
    fi
    return 1
}

steps=0
# The steps the chunks of a round ran, from what each printed.
after_round() {
    local seed done_steps
    for seed in "$@"; do
        done_steps="$(sed -n 's/^GRID MODEL SEQUENCES RAN [0-9]*, STEPS \([0-9]*\).*/\1/p' "$logs/$seed.log" | tail -n 1)"
        steps=$((steps + ${done_steps:-0}))
    done
    echo "($steps steps so far)" >&2
}
# shellcheck source=lib/seeded-chunks.sh
. "$here/scripts/lib/seeded-chunks.sh"
run_seeded_chunks "$total" "$first" "$processes" "$chunk"
end=$((first + total))

if [ -n "${TABULO_GRID_MODEL_COUNT_ALL:-}" ]; then
    differing="$(cat "$logs"/*.log | grep -ac '^DIFFERS seed' || true)"
    cat "$logs"/*.log | grep -a '^DIFFERS seed' | sort -t' ' -k3 -n || true
    echo "$total sequences run (seeds $first to $((end - 1)), $steps steps): $differing differed"
    [ "$differing" -eq 0 ]
    exit
fi
if [ -n "$failed" ]; then
    log="$logs/$failed.log"
    grep -ah "GRID MODEL SEQUENCES RAN" "$log" >&2 || true
    # The failure as the test printed it: the shrunk sequence and the difference.
    if grep -aq "differs\." "$log"; then
        sed -n '/^differs\./,/\[  FAILED  \]/p' "$log" | grep -av '^\[20[0-9][0-9]-'
    else
        grep -av '^\[20[0-9][0-9]-' "$log" | tail -n 60
    fi
    exit 1
fi
echo "all $total sequences agreed with plain SQL (seeds $first to $((end - 1)), $steps steps)"
