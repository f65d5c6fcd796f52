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

compare() { # label, our command, their command, clean-up between runs
    local label=$1 ours=$2 theirs=$3 clean=$4
    : > "$work/ours.times"; : > "$work/theirs.times"; : > "$work/ours.peak"
    : > "$work/ours.cpu"; : > "$work/theirs.cpu"
    for ((run = 0; run < runs; run++)); do
        eval "$clean"
        read -r seconds peak cpu < <(measure bash -c "$ours")
        echo "$seconds" >> "$work/ours.times"; echo "$peak" >> "$work/ours.peak"; echo "$cpu" >> "$work/ours.cpu"
        eval "$clean"
        read -r seconds _ cpu < <(measure bash -c "$theirs")
        echo "$seconds" >> "$work/theirs.times"; echo "$cpu" >> "$work/theirs.cpu"
    done
    local our_median their_median our_cpu their_cpu peak
    our_median=$(median < "$work/ours.times")
    their_median=$(median < "$work/theirs.times")
    our_cpu=$(median < "$work/ours.cpu")
    their_cpu=$(median < "$work/theirs.cpu")
    peak=$(sort -n "$work/ours.peak" | tail -n 1)
    awk -v l="$label" -v o="$our_median" -v t="$their_median" -v oc="$our_cpu" -v tc="$their_cpu" -v p="$peak" \
        'BEGIN { printf "%-40s ours %7.3f s  theirs %7.3f s  ratio %.2f | CPU ours %6.2f s  theirs %6.2f s  ratio %.2f | peak %.1f MiB\n",
                 l, o, t, (t > 0 ? o / t : 0), oc, tc, (tc > 0 ? oc / tc : 0), p / 1024 }'
}

# The machine's load, printed beside the figures: a busy machine stretches wall-clock times.
show_load() { echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"; }
