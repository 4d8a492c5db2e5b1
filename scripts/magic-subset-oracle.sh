#!/usr/bin/env bash
# Runs the generated blobs of MagicSubsetDatabaseTest (heads of real files of this machine
# and their mutations) over any number of seeds, with libmagic's whole database as the
# oracle for the cut ones, and stops at the first seed with a difference, which the test
# prints shrunk to the fewest bytes that still show it.
#   scripts/magic-subset-oracle.sh [count] [first seed]
# Seeds go in slices (TABULO_MAGIC_SUBSET_SLICE, 20 by default) so that a long run reports as
# it goes. The test program comes from the build tree (TABULO_BUILD_DIR, ./build by
# default): build it with
#   ninja -C build test_app_Magic
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-200}"
first="${2:-1000}"
slice="${TABULO_MAGIC_SUBSET_SLICE:-20}"
build="${TABULO_BUILD_DIR:-$here/build}"
program="$build/tests/test_app_Magic"
if [ ! -x "$program" ]; then
    echo "No $program: build it first (ninja -C $build test_app_Magic)." >&2
    exit 2
fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
seed="$first"
last=$((first + count))
while [ "$seed" -lt "$last" ]; do
    n=$((last - seed < slice ? last - seed : slice))
    status=0
    output="$(TABULO_MAGIC_SUBSET_SEEDS="$seed:$n" "$program" \
        --gtest_filter='MagicSubsetDatabaseTest.RealFileHeads*' --gtest_brief=1 2>&1)" || status=$?
    printf '%s\n' "$output" | grep -m1 '^seeds ' || true
    if [ "$status" -ne 0 ]; then
        printf '%s\n' "$output" | sed -n '/first differing case/,/whole database:/p'
        exit 1
    fi
    seed=$((seed + n))
done
