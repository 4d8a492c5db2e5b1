#!/usr/bin/env bash
# Runs the Data tab's model test (tests/app/UI/TableTabs/DataModel) on any number of seeded
# action sequences outside the suite and prints the first sequence that differs from the
# oracle, shrunk to the fewest steps that still differ.
#   scripts/data-tab-model.sh [sequences] [first seed] [processes]
# defaults: 2000 sequences from seed 1, in 2 processes; each process runs chunks of
# TABULO_MODEL_CHUNK sequences (200) in a window of its own. TABULO_MODEL_LENGTH sets the
# steps a sequence (12). The test program comes from build/ (TABULO_BUILD_DIR), or is
# TABULO_MODEL_PROGRAM.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TABULO_BUILD_DIR:-$here/build}"
program="${TABULO_MODEL_PROGRAM:-$build/tests/test_app_DataModel}"
total="${1:-2000}"
first="${2:-1}"
processes="${3:-2}"
chunk="${TABULO_MODEL_CHUNK:-200}"
if [ ! -x "$program" ]; then
    echo "No $program: build it first (ninja -C $build test_app_DataModel)." >&2
    exit 2
fi
export QT_QPA_PLATFORM=offscreen
export TABULO_MODEL_LENGTH="${TABULO_MODEL_LENGTH:-12}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# One chunk: its sequences in one process with a home of its own; the log is kept.
run_chunk() {
    local seed="$1" count="$2" log="$logs/$1.log"
    local home
    home="$(mktemp -d)"
    if HOME="$home" TABULO_MODEL_SEED="$seed" TABULO_MODEL_SEQUENCES="$count" \
        "$program" --gtest_filter='*DataTabModelShard*Shard0' >"$log" 2>&1; then
        rm -rf "$home"
        return 0
    fi
    rm -rf "$home"
    return 1
}

# shellcheck source=lib/seeded-chunks.sh
. "$here/scripts/lib/seeded-chunks.sh"
run_seeded_chunks "$total" "$first" "$processes" "$chunk"
end=$((first + total))

if [ -n "$failed" ]; then
    log="$logs/$failed.log"
    grep -h "SEQUENCES RAN" "$log" >&2 || true
    # The failure as the test printed it: the shrunk sequence and the difference.
    sed -n '/differs\./,/\[  FAILED  \]/p' "$log"
    if ! grep -q "differs\." "$log"; then
        tail -n 60 "$log"
    fi
    exit 1
fi
echo "all $total sequences agreed with the oracle (seeds $first to $((end - 1)))"
