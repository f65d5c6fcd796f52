# Timing helpers for the comparison scripts, sourced by them; they set $work (a scratch folder)
# and $runs (how many runs of each tool) first.

# Runs one command, prints "seconds peak_kib" (the wall clock from bash, the peak from GNU time).
measure() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null
    local end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }') $(cat "$work/time")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

compare() { # label, our command, their command, clean-up between runs
    local label=$1 ours=$2 theirs=$3 clean=$4
    : > "$work/ours.times"; : > "$work/theirs.times"; : > "$work/ours.peak"
    for ((run = 0; run < runs; run++)); do
        eval "$clean"
        read -r seconds peak < <(measure bash -c "$ours")
        echo "$seconds" >> "$work/ours.times"; echo "$peak" >> "$work/ours.peak"
        eval "$clean"
        read -r seconds _ < <(measure bash -c "$theirs")
        echo "$seconds" >> "$work/theirs.times"
    done
    local our_median their_median peak
    our_median=$(median < "$work/ours.times")
    their_median=$(median < "$work/theirs.times")
    peak=$(sort -n "$work/ours.peak" | tail -n 1)
    awk -v l="$label" -v o="$our_median" -v t="$their_median" -v p="$peak" \
        'BEGIN { printf "%-34s ours %7.3f s  theirs %7.3f s  ratio %.2f  peak %.1f MiB\n", l, o, t, (t > 0 ? o / t : 0), p / 1024 }'
}
