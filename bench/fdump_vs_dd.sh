#!/bin/sh
# FDUMP of 1 MB of display memory to a raw file, against dd copying a 1 MB
# file: median wall time of N runs each, side by side, and their ratio
# (TESK / dd). Both are whole processes; the TESK time includes its start-up
# on the simulated controller.
# usage: bench/fdump_vs_dd.sh [runs]   (default 11; TESK=path picks another binary)
set -e
cd "$(dirname "$0")/.."
. bench/side_by_side.sh
runs=${1:-11}
bench_setup
head -c 1048576 /dev/urandom >"$work/data.bin"

side_by_side "$runs" \
    '(cd "$work" && "$tesk" fdump dump.bin MEM 0 L100000 >/dev/null)' \
    'dd if="$work/data.bin" of="$work/copy.bin" bs=1M status=none'

for f in dump.bin copy.bin; do
    size=$(wc -c <"$work/$f")
    if [ "$size" -ne 1048576 ]; then
        echo "$f holds $size bytes instead of 1048576" >&2
        exit 1
    fi
done
echo "tesk fdump dump.bin MEM 0 L100000: $runs runs, median $a_ms ms"
echo "dd 1 MB file, bs=1M:               $runs runs, median $b_ms ms"
echo "ratio tesk / dd: $ratio"
