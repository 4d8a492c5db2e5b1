#!/usr/bin/env bash
# Races the document's saves against another program for many rounds (the seeded save race
# of the test program test_app_OtherPrograms): in each round the other program commits,
# renames a copy over the file, removes it, switches its journal mode, vacuums, holds a read
# or checkpoints at a random moment of a save. Prints the tally of each batch and, at the
# first round where a committed row of either side was lost without a question, that round
# alone, replayed (a round is one action: nothing smaller to shrink to).
#   scripts/save-race.sh [rounds] [seed]      (2000 rounds and a seed from the clock by default)
# TABULO_BUILD_DIR: the build tree (build/ by default).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-2000}"
seed="${2:-$(date +%s)}"
build="${TABULO_BUILD_DIR:-$here/build}"
program="$build/tests/test_app_OtherPrograms"
[ -x "$program" ] || { echo "Build $program first (scripts/build.sh -DTABULO_BUILD_TESTS=ON)." >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen
export HOME="${HOME_FOR_RACE:-$(mktemp -d)}"
batch=100
done_rounds=0
lost=0
while [ "$done_rounds" -lt "$rounds" ]; do
    count=$(( rounds - done_rounds < batch ? rounds - done_rounds : batch ))
    output="$(TABULO_SAVE_RACE_SEED="$seed" TABULO_SAVE_RACE_FIRST="$done_rounds" TABULO_SAVE_RACE_ROUNDS="$count" \
        "$program" --gtest_filter='SaveRaceTest.*' 2>&1 || true)"
    echo "$output" | grep '\[ figures \]' || true
    failure="$(echo "$output" | grep -m1 '\[ failure \]' || true)"
    if [ -n "$failure" ]; then
        echo "$failure"
        round="$(echo "$failure" | sed -n 's/.* round \([0-9]*\):.*/\1/p')"
        echo "Replaying round $round of seed $seed alone:"
        TABULO_SAVE_RACE_SEED="$seed" TABULO_SAVE_RACE_FIRST="$round" TABULO_SAVE_RACE_ROUNDS=1 \
            "$program" --gtest_filter='SaveRaceTest.*' 2>&1 | grep -E '\[ (failure|figures) \]' || true
        exit 1
    fi
    if ! echo "$output" | grep -q '\[  PASSED  \] 1 test'; then
        echo "$output" | tail -30
        exit 1
    fi
    done_rounds=$(( done_rounds + count ))
done
echo "save race: $done_rounds rounds of seed $seed, none lost a committed row without a question"
