#!/bin/sh
# FDUMP of 1 MB and of 4 MB of display memory to a raw file, against dd
# copying a file of the same size: median wall time of N runs each, side by
# side, and their ratio (TESK / dd). Both are whole processes; the TESK time
# includes its start-up on the simulated controller.
# usage: bench/fdump_vs_dd.sh [runs]   (default 11; TESK=path picks another binary)
set -e
cd "$(dirname "$0")/.."
. bench/side_by_side.sh
runs=${1:-11}
bench_setup

# dump_row MB LENGTH: one row, LENGTH the FDUMP length in hex bytes.
dump_row() {
    bytes=$(($1 * 1048576))
    rm -f "$work/dump.bin" "$work/copy.bin"
    head -c "$bytes" /dev/urandom >"$work/data.bin"
    side_by_side "$runs" \
        "(cd \"\$work\" && \"\$tesk\" fdump dump.bin MEM 0 L$2 >/dev/null)" \
        "dd if=\"\$work/data.bin\" of=\"\$work/copy.bin\" bs=$1M status=none"
    for f in dump.bin copy.bin; do
        size=$(wc -c <"$work/$f")
        if [ "$size" -ne "$bytes" ]; then
            echo "$f holds $size bytes instead of $bytes" >&2
            exit 1
        fi
    done
    echo "tesk fdump dump.bin MEM 0 L$2: $runs runs, median $a_ms ms"
    echo "dd $1 MB file, bs=$1M:               $runs runs, median $b_ms ms"
    echo "ratio tesk / dd ($1 MB): $ratio"
}

dump_row 1 100000
dump_row 4 400000
