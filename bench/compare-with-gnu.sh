#!/usr/bin/env bash
# Times fendrel-cli against GNU split and cat on one file, in pairs of runs (each tool first in
# every other pair) so that both meet the same cache and disk state, and prints each median, the
# ratio of our time to theirs, the pairs' own ratios, and fendrel-cli's peak memory. Run as root,
# it also times joins with a cold cache.
#   bench/compare-with-gnu.sh [SIZE_MIB] [RUNS]      (default 1024 MiB, 11 runs; needs GNU time)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
runs=${2:-11}
cli=build/cli/fendrel-cli
[ -x "$cli" ] || { echo "build first: scripts/build-and-test" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs GNU time: apt-get install time" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/fendrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c $((size_mib << 20)) /dev/urandom > "$work/source"
sync # the source's own write-back must not run into the first timings
mkdir "$work/ours" "$work/theirs"

# measure, median and compare, shared with the other comparisons.
source bench/timing.sh

echo "source: ${size_mib} MiB of random bytes in $work; $runs runs each, alternating; medians"
show_load
for piece in 104857600 1457664; do
    compare "split, pieces of $piece bytes" \
        "$cli split $work/source --size $piece --into $work/ours --quiet --no-checksum" \
        "split -b $piece -d -a 3 --numeric-suffixes=1 $work/source $work/theirs/source." \
        "rm -f $work/ours/* $work/theirs/*; sync"
    compare "split + checksums, $piece bytes" \
        "$cli split $work/source --size $piece --into $work/ours --quiet" \
        "split -b $piece -d -a 3 --numeric-suffixes=1 $work/source $work/theirs/source. &&
         cd $work/theirs && sha256sum source.* > source.sha256" \
        "rm -f $work/ours/* $work/theirs/*; sync"
    "$cli" split "$work/source" --size "$piece" --into "$work/ours" --quiet --no-checksum >/dev/null
    cp "$work"/ours/* "$work/theirs/"
    compare "join, pieces of $piece bytes" \
        "$cli join $work/ours/source.001 $work/joined.ours --quiet" \
        "cat $work/theirs/source.* > $work/joined.theirs" \
        "rm -f $work/joined.ours $work/joined.theirs; sync"
    # Pieces fresh from a stick or a download are not in the cache yet: the same join, cold.
    if [ -w /proc/sys/vm/drop_caches ]; then
        compare "join cold, pieces of $piece bytes" \
            "$cli join $work/ours/source.001 $work/joined.ours --quiet" \
            "cat $work/theirs/source.* > $work/joined.theirs" \
            "rm -f $work/joined.ours $work/joined.theirs; sync; echo 3 > /proc/sys/vm/drop_caches"
    fi
    "$cli" join "$work/ours/source.001" "$work/joined.ours" --quiet >/dev/null
    cmp "$work/source" "$work/joined.ours"
    rm -f "$work"/ours/* "$work"/theirs/*
    "$cli" split "$work/source" --size "$piece" --into "$work/ours" --quiet >/dev/null
    cp "$work"/ours/* "$work/theirs/"
    compare "join + check, $piece bytes" \
        "$cli join $work/ours/source.001 $work/joined.ours --quiet" \
        "cd $work/theirs && sha256sum -c --quiet --ignore-missing source.sha256 &&
         cat \$(ls -v source.[0-9]*) > $work/joined.theirs" \
        "rm -f $work/joined.ours $work/joined.theirs; sync"
    rm -f "$work"/ours/* "$work"/theirs/*
done
