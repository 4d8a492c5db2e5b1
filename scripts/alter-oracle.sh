#!/usr/bin/env bash
# Runs the generated schema edits of AlterOracleTest over any number of seeds, with SQLite
# itself as the oracle, and prints how many seeds fell into each class (right, both refuse,
# rightly refused, ...) and the first seed found wrong, shrunk to the statements it needs.
#   scripts/alter-oracle.sh [count] [first seed]
# Seeds go in slices (TABULO_ALTER_SLICE, 500 by default) so that a long run reports as it
# goes; it stops at the first slice with a wrong seed. The test program comes from the
# build tree (TABULO_BUILD_DIR, ./build by default): build it with
#   ninja -C build test_app_Rebuild
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-5000}"
first="${2:-1}"
slice="${TABULO_ALTER_SLICE:-500}"
build="${TABULO_BUILD_DIR:-$here/build}"
program="$build/tests/test_app_Rebuild"
if [ ! -x "$program" ]; then
    echo "No $program: build it first (ninja -C $build test_app_Rebuild)." >&2
    exit 2
fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
seed="$first"
last=$((first + count))
status=0
summaries=""
while [ "$seed" -lt "$last" ]; do
    n=$((last - seed < slice ? last - seed : slice))
    output="$(TABULO_ALTER_SEEDS="$seed:$n" "$program" \
        --gtest_filter='AlterOracleGeneratedTest.*' --gtest_brief=1 2>/dev/null)" || status=$?
    line="$(printf '%s\n' "$output" | grep -m1 '^seeds ' || true)"
    echo "$line"
    summaries+="${line#*: }"$'\n'
    seed=$((seed + n))
    if [ "$status" -ne 0 ]; then
        printf '%s\n' "$output" | sed -n '/first differing seed/,/edit:/p'
        break
    fi
done
echo "total over seeds $first to $((seed - 1)):"
printf '%s' "$summaries" | tr ',' '\n' | sed -n 's/^ *\(.*\): \([0-9]*\)$/\1\t\2/p' |
    awk -F'\t' '{ total[$1] += $2 } END { for (kind in total) printf "  %s: %d\n", kind, total[kind] }' | sort
exit "$status"
