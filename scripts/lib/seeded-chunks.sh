# Sourced by the scripts that run a seeded model on many sequences outside the suite: the
# seeds from `first` on, `total` of them, in chunks of `chunk`, `processes` chunks at a time,
# each chunk one call of the caller's `run_chunk SEED COUNT` (true when its sequences all
# held). Stops after the round in which a chunk failed; sets `failed` to that chunk's first
# seed (empty when none failed) and `ran` to the sequences handed out. After each round it
# calls the caller's `after_round` when that is defined.
run_seeded_chunks() {
    local total="$1" first="$2" processes="$3" chunk="$4"
    local seed="$first" end=$((first + total)) count p i
    local pids seeds
    failed=""
    ran=0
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
        done
        ran=$((seed - first))
        if declare -F after_round >/dev/null; then
            after_round "${seeds[@]}"
        fi
        echo "ran $ran of $total sequences" >&2
    done
}
