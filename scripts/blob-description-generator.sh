#!/usr/bin/env bash
# Runs the blob-description generator (tests/app/Business/Magic: MagicBuiltinChecksTest) on
# any number of seeds outside the suite: each blob's description against libmagic's full
# pass, and every blob answered without libmagic against libmagic without its rules. Stops
# at the first seed that shows a difference and prints it with its blob, shrunk.
#   scripts/blob-description-generator.sh [seeds] [first seed] [blobs per seed] [processes]
# defaults: 40 seeds from 100, 20000 blobs each, in 2 processes. The test program comes
# from build/ (TABULO_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TABULO_BUILD_DIR:-$here/build}"
program="$build/tests/test_app_Magic"
seeds="${1:-40}"
first="${2:-100}"
blobs="${3:-20000}"
processes="${4:-2}"
if [ ! -x "$program" ]; then
    echo "No $program: build it first (ninja -C $build test_app_Magic)." >&2
    exit 2
fi
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

run_seed() {
    local seed="$1" log="$logs/$1.log"
    TABULO_MAGIC_SEED="$seed" TABULO_MAGIC_BLOBS="$blobs" \
        "$program" --gtest_filter='MagicBuiltinChecksTest.GeneratedBlobs*' >"$log" 2>&1
}

seed="$first"
last=$((first + seeds))
while [ "$seed" -lt "$last" ]; do
    pids=()
    batch=()
    for _ in $(seq 1 "$processes"); do
        [ "$seed" -lt "$last" ] || break
        run_seed "$seed" &
        pids+=("$!")
        batch+=("$seed")
        seed=$((seed + 1))
    done
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then
            echo "seed ${batch[$i]}:" >&2
            grep -E "Failure|seed|blob:|shrunk" "$logs/${batch[$i]}.log" >&2 || cat "$logs/${batch[$i]}.log" >&2
            exit 1
        fi
        grep -h "blobs," "$logs/${batch[$i]}.log" | sed "s/^/seed ${batch[$i]}: /"
    done
done
echo "$seeds seeds of $blobs blobs: no difference"
