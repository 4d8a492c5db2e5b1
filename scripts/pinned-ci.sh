#!/usr/bin/env bash
# Runs .ci/run on clean clones of a branch under load, as a starved CI machine would see it:
# each slot is two cores taken by two busy loops, with two clones running .ci/run at once on
# them. Prints each run's result and time.
#   scripts/pinned-ci.sh [slots] [branch]      (as root; defaults: 3 slots, main)
# Slot k takes cores 2k and 2k+1. Each run sees its clone at one path (/tmp/tabulo-ci-clone,
# bind-mounted in a mount namespace of its own), so that the compiler cache serves every
# clone after the first build there, as it serves CI. The runs' logs stay in the folder
# printed at the start.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
slots="${1:-3}"
branch="${2:-main}"
if [ "$(id -u)" -ne 0 ]; then
    echo "pinned-ci.sh binds each clone at one path in a mount namespace: run it as root." >&2
    exit 2
fi
if [ $((slots * 2)) -gt "$(nproc)" ]; then
    echo "$slots slots need $((slots * 2)) cores; this machine has $(nproc)." >&2
    exit 2
fi
# The clones stand away from the checkout: they read the shared test data where the
# checkout finds it.
export TABULO_TESTDATA="${TABULO_TESTDATA:-$(cd "$here/.." && pwd)/shared/testdata}"
if [ ! -d "$TABULO_TESTDATA" ]; then
    echo "No test data folder at $TABULO_TESTDATA (TABULO_TESTDATA)." >&2
    exit 2
fi
work="$(mktemp -d /tmp/tabulo-pinned-XXXXXX)"
mount_point=/tmp/tabulo-ci-clone
mkdir -p "$mount_point"
echo "logs in $work"
loops=()
stop_loops() { if [ ${#loops[@]} -gt 0 ]; then kill "${loops[@]}" 2>/dev/null || true; fi; }
trap stop_loops EXIT
runs=()
for ((slot = 0; slot < slots; slot++)); do
    cores="$((slot * 2)),$((slot * 2 + 1))"
    for core in $((slot * 2)) $((slot * 2 + 1)); do
        taskset -c "$core" bash -c 'while :; do :; done' &
        loops+=($!)
    done
    for run in a b; do
        name="slot$slot-$run"
        git clone -q --branch "$branch" "$here" "$work/$name"
        (
            start=$(date +%s)
            rc=0
            unshare -m --propagation private bash -c \
                "mount --bind '$work/$name' '$mount_point' && cd '$mount_point' && taskset -c '$cores' .ci/run" \
                >"$work/$name.log" 2>&1 || rc=$?
            echo "$name (cores $cores): exit $rc after $(($(date +%s) - start)) s"
            grep -aE '\*\*\*(Failed|Timeout|Exception)' "$work/$name.log" | sed -E 's/ \.{3,}/ /' || true
            exit "$rc"
        ) &
        runs+=($!)
    done
done
failed=0
for pid in "${runs[@]}"; do
    wait "$pid" || failed=$((failed + 1))
done
echo "$((slots * 2)) runs, $failed failed"
[ "$failed" -eq 0 ]
