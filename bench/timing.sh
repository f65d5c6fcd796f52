# Timing helpers for the comparison scripts, sourced by them; they set $work (a scratch folder)
# and $runs (how many runs of each tool) first.

# Runs one command, prints "seconds peak_kib cpu_seconds" (the wall clock from bash; the peak and
# the user + system CPU time of the command and its children from GNU time).
measure() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M %U %S' -o "$work/time" "$@" >/dev/null
    local end=$EPOCHREALTIME
    read -r peak user system < "$work/time"
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }') $peak $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The middle half of a column of numbers, as "first_quartile-third_quartile".
quartiles() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f-%.2f", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'; }

# One side of a pair: cleans up, runs the command, and keeps its wall clock, CPU time and peak.
run_side() { # side (ours or theirs), command, clean-up
    eval "$3"
    read -r seconds peak cpu < <(measure bash -c "$2")
    echo "$seconds" >> "$work/$1.times"; echo "$cpu" >> "$work/$1.cpu"; echo "$peak" >> "$work/$1.peak"
}

# Times both commands $runs times in pairs and prints the medians, their ratio, and the median of
# the pairs' own ratios with its middle half: the two runs of a pair meet the same moment of a busy
# machine, so their ratio moves less than the ratio of two medians taken apart.
compare() { # label, our command, their command, clean-up between runs
    local label=$1 ours=$2 theirs=$3 clean=$4 side
    for side in ours theirs; do : > "$work/$side.times"; : > "$work/$side.cpu"; : > "$work/$side.peak"; done
    for ((run = 0; run < runs; run++)); do
        # Each goes first in every other pair, so that what a run leaves behind (write-back of its
        # output, a cache to refill) falls on both alike.
        if ((run % 2 == 0)); then
            run_side ours "$ours" "$clean"; run_side theirs "$theirs" "$clean"
        else
            run_side theirs "$theirs" "$clean"; run_side ours "$ours" "$clean"
        fi
    done
    local our_median their_median our_cpu their_cpu peak pairs
    our_median=$(median < "$work/ours.times")
    their_median=$(median < "$work/theirs.times")
    our_cpu=$(median < "$work/ours.cpu")
    their_cpu=$(median < "$work/theirs.cpu")
    peak=$(sort -n "$work/ours.peak" | tail -n 1)
    paste -d ' ' "$work/ours.times" "$work/theirs.times" | awk '{ print ($2 > 0 ? $1 / $2 : 0) }' > "$work/pairs"
    pairs="$(median < "$work/pairs" | awk '{ printf "%.2f", $1 }') ($(quartiles < "$work/pairs"))"
    awk -v l="$label" -v o="$our_median" -v t="$their_median" -v oc="$our_cpu" -v tc="$their_cpu" -v p="$peak" -v pr="$pairs" \
        'BEGIN { printf "%-40s ours %7.3f s  theirs %7.3f s  ratio %.2f  by pairs %s | CPU ours %6.2f s  theirs %6.2f s  ratio %.2f | peak %.1f MiB\n",
                 l, o, t, (t > 0 ? o / t : 0), pr, oc, tc, (tc > 0 ? oc / tc : 0), p / 1024 }'
}

# The machine's load, printed beside the figures: a busy machine stretches wall-clock times.
show_load() { echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"; }
