#!/usr/bin/env bash
# What recovery files that lie cost fendrel-cli repair, beside what sound ones cost: each row
# rebuilds the same lost piece of one set, with the set's own recovery files and, besides them, a
# file that claims what it likes. Each should cost about what the sound row costs.
#   sound:                  the set's own recovery files
#   1 KB index, 2^40 slices: the index replaced by a 1 KB set of the same pieces in 2^40-byte slices
#   1 KB alone, 2^40 slices: that file and no other (nothing to rebuild with: an error, at once)
#   1.5 MiB forged headers: the index after 1.5 MiB of headers that each claim the rest of the file
#   2.5 M tiny packets:     the index after 2.5 million sound Main packets of empty sets
#   bench/lying-recovery-files.sh [SIZE_MIB] [RUNS]   (default 256 MiB in 8 MiB pieces, 3 runs;
#                                                     needs GNU time and python3)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-256}
runs=${2:-3}
cli=build/cli/fendrel-cli
[ -x "$cli" ] || { echo "build first: scripts/build-and-test" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs GNU time: apt-get install time" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/fendrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
source bench/timing.sh
head -c $((size_mib << 20)) /dev/urandom > "$work/source"
mkdir "$work/set"
"$cli" split "$work/source" --size 8M --into "$work/set" --quiet --recovery-pieces 1
cp "$work/set/source.par2" "$work/index"
cp "$work/set/source.002" "$work/piece"

# The lying files, written with correct packet MD5s: python3's hashlib, PAR2's packet layout.
python3 - "$work" <<'PY'
import hashlib, struct, sys
work = sys.argv[1]
def packet(set_id, kind, body):
    body += b"\0" * (-len(body) % 4)
    rest = set_id + kind + body
    return b"PAR2\0PKT" + struct.pack("<Q", 64 + len(body)) + hashlib.md5(rest).digest() + rest
def main_packet(slice_size, ids):
    body = struct.pack("<QI", slice_size, len(ids)) + b"".join(ids)
    return hashlib.md5(body).digest(), packet(hashlib.md5(body).digest(), b"PAR 2.0\0Main\0\0\0\0", body)
piece = open(work + "/piece", "rb").read()
name = b"source.002"
first = hashlib.md5(piece[:16384]).digest()
file_id = hashlib.md5(first + struct.pack("<Q", len(piece)) + name).digest()
set_id, main = main_packet(1 << 40, [file_id])
description = packet(set_id, b"PAR 2.0\0FileDesc",
                     file_id + hashlib.md5(b"other bytes").digest() + first + struct.pack("<Q", len(piece)) + name)
lie = main + description
lie += b"\0" * (1024 - len(lie))
open(work + "/lie", "wb").write(lie)
index = open(work + "/index", "rb").read()
forged_bytes = 3 << 19
forged = bytearray()
while len(forged) < forged_bytes:
    claimed = forged_bytes + len(index) - len(forged)
    forged += b"PAR2\0PKT" + struct.pack("<Q", claimed) + b"x" * 32 + b"PAR 2.0\0RecvSlic"
open(work + "/forged", "wb").write(bytes(forged) + index)
with open(work + "/tiny", "wb") as out:
    for number in range(2_500_000):
        out.write(main_packet(4 * (number + 1), [])[1])
    out.write(index)
PY

# Each row: what to put in place of the index before every run.
rows=("sound|cp $work/index $work/set/source.par2"
      "1 KB index, 2^40 slices|cp $work/lie $work/set/source.par2"
      "1.5 MiB forged headers|cp $work/forged $work/set/source.par2"
      "2.5 M tiny packets|cp $work/tiny $work/set/source.par2")
echo "source: ${size_mib} MiB in pieces of 8 MiB, recovery data for one piece; source.002 lost and" \
    "rebuilt by fendrel-cli repair; $runs runs each; medians"
for row in "${rows[@]}"; do
    label=${row%%|*}
    prepare=${row#*|}
    : > "$work/times"; : > "$work/peaks"
    for ((run = 0; run < runs; run++)); do
        eval "$prepare"
        rm -f "$work/set/source.002"
        sync
        # The files ignored, and why, go to standard error: out of the table.
        read -r seconds peak < <(measure "$cli" repair "$work/set/source.001" --quiet 2>/dev/null)
        echo "$seconds" >> "$work/times"; echo "$peak" >> "$work/peaks"
        cmp "$work/piece" "$work/set/source.002"
    done
    awk -v l="$label" -v s="$(median < "$work/times")" -v p="$(sort -n "$work/peaks" | tail -n 1)" \
        'BEGIN { printf "%-26s %7.3f s  peak %.1f MiB\n", l, s, p / 1024 }'
done

# The lie alone: nothing to rebuild with, said at once.
mkdir "$work/alone"
cp "$work/set/source."[0-9]* "$work/set/source.sha256" "$work/alone/"
cp "$work/lie" "$work/alone/source.par2"
rm "$work/alone/source.002"
: > "$work/times"
for ((run = 0; run < runs; run++)); do
    read -r seconds _ < <(measure bash -c "'$cli' repair '$work/alone/source.001' --quiet 2>/dev/null || true")
    echo "$seconds" >> "$work/times"
done
awk -v s="$(median < "$work/times")" 'BEGIN { printf "%-26s %7.3f s  (an error: nothing to rebuild with)\n", "1 KB alone, 2^40 slices", s }'
