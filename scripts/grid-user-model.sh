#!/usr/bin/env bash
# Runs the user-side grid model (tests/support/GridUser*) through the program's own document
# window (tests/app/UserSide/GridUserWindow) on any number of seeded sequences outside the
# suite, and prints the first sequence that differs from plain SQL, shrunk to the fewest
# steps that still differ (with the seed and the steps to replay it).
#   scripts/grid-user-model.sh [sequences] [first seed] [processes]
# defaults: 2000 sequences from seed 1, in 2 processes; each process runs chunks of
# TABULO_GRID_MODEL_CHUNK sequences (250), each chunk one test program run with a home of
# its own. The test program comes from build/ (TABULO_BUILD_DIR), or is
# TABULO_GRID_MODEL_PROGRAM. One sequence again, as a report names it:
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
    return 1
}

ran=0
steps=0
failed=""
seed="$first"
end=$((first + total))
while [ "$seed" -lt "$end" ] && [ -z "$failed" ]; do
    pids=()
    seeds=()
    for ((p = 0; p < processes && seed < end; ++p)); do
        count=$(( end - seed < chunk ? end - seed : chunk ))
        run_chunk "$seed" "$count" &
        pids+=($!)
        seeds+=("$seed")
        seed=$((seed + count))
    done
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then
            failed="${failed:-${seeds[$i]}}"
        fi
        done_steps="$(sed -n 's/^GRID MODEL SEQUENCES RAN [0-9]*, STEPS \([0-9]*\).*/\1/p' "$logs/${seeds[$i]}.log" | tail -n 1)"
        steps=$((steps + ${done_steps:-0}))
    done
    ran=$((seed - first))
    echo "ran $ran of $total sequences ($steps steps)" >&2
done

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
