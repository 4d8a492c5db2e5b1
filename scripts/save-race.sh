#!/usr/bin/env bash
# Races the document's saves against another program for many rounds.
#
#   scripts/save-race.sh [rounds] [seed] [--all]
#
# Three races run, each for the rounds asked (2000 and a seed from the clock by default), one
# after the other, or only one of them with SAVE_RACE_ONLY=model, =wider or =copy (processes
# may then run them side by side). SAVE_RACE_FIRST=N starts both at round N (to
# resume a run that was stopped: the rounds before N are those it ran).
#
#
# 1. The save-race model (test_app_SaveRace, SaveRaceModelTest: written from the user's side,
#    tests/support/SaveRace*) against the real document and its window: another program, a
#    process of its own, commits, renames a copy over the file, removes or recreates it, points
#    the link elsewhere, cuts it short, makes it or its folder unwritable, or holds a read, at a
#    moment of File > Save (inside the page writer's journal window too), in rollback and WAL
#    mode, with files of a few to thousands of pages; the model's oracle judges the files and the
#    word. Every round runs; every broken round is printed by its seed, number and rule (in full
#    in the log file named at the end), the first one replayed alone; at the end, the table of
#    outcomes by act and phase over all rounds.
# 1b. The model's wider rounds (SaveRaceWiderModelTest), the same way: the test works as a user
#    whom file modes bind, and the rounds add read-only files (before opening, while open) and
#    another user's file, names too long for "-journal", the page size and journal mode the user
#    sets in the Query tab before the save, a second edit saved again, and a hard link made during
#    the save and written through afterwards; so every road of the save is taken. The log and the
#    table come after those of the first rounds (SAVE_RACE_LOG gets both).
# 2. The older race of the working copy (test_app_OtherPrograms, SaveRaceTest): a commit, a copy
#    renamed over, a removal, a journal-mode switch, VACUUM, a held read or a checkpoint at a
#    random moment; it prints the first round that lost a committed row without a question.
#
# With --all the second race runs all its rounds past a failure too. The exit status is 1 when a
# round failed. TABULO_BUILD_DIR: the build tree (build/ by default). SAVE_RACE_LOG: the file that
# keeps the model's whole output (a new temporary file by default).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-2000}"
seed="${2:-$(date +%s)}"
build="${TABULO_BUILD_DIR:-$here/build}"
model="$build/tests/test_app_SaveRace"
older="$build/tests/test_app_OtherPrograms"
needed=()
case "${SAVE_RACE_ONLY:-}" in
    model | wider) needed=("$model") ;;
    copy) needed=("$older") ;;
    *) needed=("$model" "$older") ;;
esac
for program in "${needed[@]}"; do
    [ -x "$program" ] || { echo "Build $program first (scripts/build.sh -DTABULO_BUILD_TESTS=ON)." >&2; exit 2; }
done
export QT_QPA_PLATFORM=offscreen
export HOME="${HOME_FOR_RACE:-$(mktemp -d)}"
export XDG_RUNTIME_DIR="$HOME" TMPDIR="${TMPDIR_FOR_RACE:-$HOME}"
only="${SAVE_RACE_ONLY:-}"
first="${SAVE_RACE_FIRST:-0}"
status=0
# Whether `pattern` occurs in `text` (a here-string: grep -q may stop reading early, which a pipe
# under pipefail would count as a failure).
has() { grep -q -- "$1" <<< "$2"; }

# 1. The model, in batches of one process each; the tables are summed. $1: the test's suite.
log="${SAVE_RACE_LOG:-$(mktemp --suffix=.save-race.log)}"
: > "$log"
tables="$(mktemp)"
trap 'rm -f "$tables"' EXIT
run_model() {
local suite="$1"
local batch=250
local done_rounds="$first"
local failures=0
local first_failure=""
local output broken count
: > "$tables"
echo "== $suite" >> "$log"
while [ "$done_rounds" -lt "$rounds" ]; do
    count=$(( rounds - done_rounds < batch ? rounds - done_rounds : batch ))
    output="$(TABULO_SAVE_RACE_GO_ON=1 TABULO_SAVE_RACE_SEED="$seed" TABULO_SAVE_RACE_FIRST="$done_rounds" \
        TABULO_SAVE_RACE_ROUNDS="$count" dbus-run-session -- "$model" --gtest_filter="$suite.*" 2>&1 || true)"
    echo "$output" >> "$log"
    grep '^\[ failure \]' <<< "$output" || true
    broken=$(grep -c '^\[ failure \]' <<< "$output" || true)
    failures=$(( failures + broken ))
    if [ -z "$first_failure" ] && [ "$broken" -gt 0 ]; then
        first_failure="$(grep '^\[ failure \]' <<< "$output" | sed -n '1s/.* round \([0-9]*\) .*/\1/p')"
    fi
    if ! has '^\[ figures \]' "$output"; then
        echo "$output" | tail -30
        echo "save race: the model's batch from round $done_rounds did not finish" >&2
        exit 1
    fi
    # The table: "act phase rounds Saved NotSaved Asked KeptAside excused failed" lines.
    sed -n '/^act  *phase/,/^(the first/p' <<< "$output" | grep -v '^act \|^(the first' >> "$tables" || true
    done_rounds=$(( done_rounds + count ))
    echo "$suite: rounds $first to $(( done_rounds - 1 )) of seed $seed run, $failures broke a rule"
done
echo "$suite: rounds $first to $(( done_rounds - 1 )) of seed $seed, $failures broke a rule (the whole output: $log)"
printf "%-28s %6s %6s %8s %6s %9s %7s %6s\n" "act and phase" rounds Saved NotSaved Asked KeptAside excused failed
awk '{ key = $1 " " $2; o = 0; if ($2 == "before" || $2 == "not") { key = key " " $3; o = 1 }
       for (i = 3; i <= 9; i++) sum[key, i] += $(i + o); keys[key] = 1 }
     END { for (key in keys)
               printf "%-28s %6d %6d %8d %6d %9d %7d %6d\n", key, sum[key, 3], sum[key, 4], sum[key, 5], sum[key, 6],
                      sum[key, 7], sum[key, 8], sum[key, 9] }' "$tables" | sort
if [ -n "$first_failure" ]; then
    status=1
    echo "The first round that broke a rule, replayed alone:"
    TABULO_SAVE_RACE_SEED="$seed" TABULO_SAVE_RACE_FIRST="$first_failure" TABULO_SAVE_RACE_ROUNDS=1 \
        dbus-run-session -- "$model" --gtest_filter="$suite.*" 2>&1 \
        | awk '/^Save race: round/ { p = 1 } p { print } p && /^  broke/ { b = 1; next } b { exit }' || true
fi
}
if [ "$only" = "" ] || [ "$only" = model ]; then
    run_model SaveRaceModelTest
fi
if [ "$only" = "" ] || [ "$only" = wider ]; then
    run_model SaveRaceWiderModelTest
fi

# 2. The older race of the working copy.
if [ "$only" = "" ] || [ "$only" = copy ]; then
batch=100
done_rounds="$first"
while [ "$done_rounds" -lt "$rounds" ]; do
    count=$(( rounds - done_rounds < batch ? rounds - done_rounds : batch ))
    output="$(TABULO_SAVE_RACE_SEED="$seed" TABULO_SAVE_RACE_FIRST="$done_rounds" TABULO_SAVE_RACE_ROUNDS="$count" \
        "$older" --gtest_filter='SaveRaceTest.*' 2>&1 || true)"
    grep '\[ figures \]' <<< "$output" || true
    failure="$(grep '\[ failure \]' <<< "$output" | head -n 1 || true)"
    if [ -n "$failure" ]; then
        echo "$failure"
        round="$(echo "$failure" | sed -n 's/.* round \([0-9]*\):.*/\1/p')"
        echo "Replaying round $round of seed $seed alone:"
        TABULO_SAVE_RACE_SEED="$seed" TABULO_SAVE_RACE_FIRST="$round" TABULO_SAVE_RACE_ROUNDS=1 \
            "$older" --gtest_filter='SaveRaceTest.*' 2>&1 | grep -E '\[ (failure|figures) \]' || true
        status=1
        [ "${3:-}" = "--all" ] || break
    elif ! has '\[  PASSED  \] 1 test' "$output"; then
        echo "$output" | tail -30
        exit 1
    fi
    done_rounds=$(( done_rounds + count ))
done
[ "$status" -eq 0 ] && echo "save race: rounds $first to $(( done_rounds - 1 )) of seed $seed, none lost a committed row without a question"
fi
exit "$status"
