#!/usr/bin/env bash
# Times our GF(2^16) kernels (build/bench/galois-bench) against par2cmdline-turbo's
# (bench/turbo-kernels.cpp, built here against the turbo tree that holds $PAR2_TURBO) on the jobs
# of galois-bench's MultiplyAddMatrix columns, one thread each, the two programs alternating run by
# run. Prints, for each job, the median of each side's fastest kernel and the ratio ours / turbo.
# Both count the making of their own layout of the sources.
#   PAR2_TURBO=DIR/par2cmdline-turbo-1.5.0/par2 bench/compare-kernels-with-turbo.sh [RUNS] [SECONDS_PER_ROW]
# (../shared/peers/build-par2-turbo DIR builds turbo and prints that path; default 5 runs of 1 s.)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
seconds=${2:-1}
[ -x build/bench/galois-bench ] || { echo "build first: scripts/build-and-test" >&2; exit 1; }
[ -n "${PAR2_TURBO:-}" ] || { echo "set PAR2_TURBO to par2cmdline-turbo's par2" >&2; exit 1; }
turbo=$(dirname "$PAR2_TURBO")
[ -f "$turbo/parpar/gf16/gf16mul.h" ] || { echo "no turbo tree beside $PAR2_TURBO" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/fendrel-kernels.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The defines turbo's own build gives its library, so that the header agrees with it.
g++ -O2 -std=c++17 -DNDEBUG -DPARPAR_INVERT_SUPPORT -DPARPAR_SLIM_GF16 -I"$turbo/parpar/gf16" \
    bench/turbo-kernels.cpp "$turbo"/libparpar_gf16.a "$turbo"/libparpar_gf16_*.a "$turbo"/libparpar_gf16.a \
    -o "$work/turbo-kernels" -lpthread
source bench/timing.sh
show_load

# The fastest kernel's rate in each of the three columns, one line a run.
best_of() { awk 'NR > 1 { for (c = 0; c < 3; c++) { v = $(NF - 2 + c); if (v > best[c]) best[c] = v } }
                 END { printf "%s %s %s\n", best[0], best[1], best[2] }'; }
for ((run = 0; run < runs; run++)); do
    build/bench/galois-bench "$seconds" | tail -n +2 | awk '{ print $1, $(NF - 2), $(NF - 1), $NF }' \
        | best_of >> "$work/ours"
    "$work/turbo-kernels" "$seconds" | best_of >> "$work/theirs"
done
jobs=("Matrix 64x64K>200" "Matrix 64x64K>10" "Matrix 64x4K>200")
for column in 1 2 3; do
    ours=$(cut -d ' ' -f "$column" "$work/ours" | median)
    theirs=$(cut -d ' ' -f "$column" "$work/theirs" | median)
    awk -v j="${jobs[column - 1]}" -v o="$ours" -v t="$theirs" \
        'BEGIN { printf "%-18s ours %7.2f GB/s  turbo %7.2f GB/s  ratio %.2f\n", j, o, t, o / t }'
done
