#!/usr/bin/env bash
# Times fendrel-cli on sets of many small pieces, each with its checksum file, and prints for
# each job the median time for every piece count, the ratio of each to the first, and the peak
# memory. Time that grows in proportion to the pieces gives ratios near the ratio of the piece
# counts (4 for 20001 against 5001 pieces); time that grows with their square, its square (16).
# A last row gives a sparse 3 GB checksum file beside the smallest set: refused at once, in
# small memory.
#   bench/large-sets.sh [RUNS] [PIECE_COUNT...]     (default 5 runs; 5001 and 20001 pieces; needs GNU time)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(5001 20001)
cli=$PWD/build/cli/fendrel-cli
[ -x "$cli" ] || { echo "build first: scripts/build-and-test" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs GNU time: apt-get install time" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/fendrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs one command RUNS times; prints "median_seconds peak_kib".
measure() {
    : > "$work/times"; : > "$work/peaks"
    for ((run = 0; run < runs; run++)); do
        local start=$EPOCHREALTIME
        /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1 || true
        local end=$EPOCHREALTIME
        awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }' >> "$work/times"
        cat "$work/time" >> "$work/peaks"
    done
    echo "$(sort -n "$work/times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }') $(sort -n "$work/peaks" | tail -n 1)"
}

declare -A seconds peak
for count in "${counts[@]}"; do
    mkdir "$work/$count"
    # A file of count - 1 bytes in pieces of one byte gives count pieces, the last empty.
    head -c $((count - 1)) /dev/urandom > "$work/$count/data.bin"
    read -r seconds[split,$count] peak[split,$count] < <(measure bash -c \
        "rm -f $work/$count/data.bin.[0-9]* $work/$count/data.bin.sha256; $cli split $work/$count/data.bin -s 1 --into $work/$count --quiet")
    read -r seconds[join,$count] peak[join,$count] < <(measure "$cli" join "$work/$count/data.bin.001" "$work/$count/joined" --quiet)
    cmp "$work/$count/data.bin" "$work/$count/joined"
    read -r seconds[verify,$count] peak[verify,$count] < <(measure "$cli" verify "$work/$count/data.bin.001" --quiet)
done

echo "sets of ${counts[*]} pieces of one byte, with their checksum files; $runs runs each, medians"
for job in split join verify; do
    for count in "${counts[@]}"; do
        awk -v j="$job" -v c="$count" -v s="${seconds[$job,$count]}" -v b="${seconds[$job,${counts[0]}]}" \
            -v p="${peak[$job,$count]}" \
            'BEGIN { printf "%-7s %7d pieces %8.3f s  ratio %5.2f  peak %.1f MiB\n", j, c, s, (b > 0 ? s / b : 0), p / 1024 }'
    done
done

first=${counts[0]}
truncate -s 3000000000 "$work/$first/data.bin.sha256"
read -r huge_seconds huge_peak < <(measure "$cli" join "$work/$first/data.bin.001" "$work/$first/joined" --quiet)
awk -v s="$huge_seconds" -v p="$huge_peak" -v c="$first" \
    'BEGIN { printf "join of %d pieces beside a 3 GB sparse checksum file (refused): %.3f s, peak %.1f MiB\n", c, s, p / 1024 }'
