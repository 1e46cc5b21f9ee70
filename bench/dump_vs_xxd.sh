#!/bin/sh
# D of 1 MB of display memory redirected to a file, against xxd of a 1 MB
# file: median wall time of N runs each, side by side, and their ratio
# (TESK / xxd). The TESK time includes its start-up on the simulated
# controller.
# usage: bench/dump_vs_xxd.sh [runs]   (default 11; TESK=path picks another binary)
set -e
cd "$(dirname "$0")/.."
. bench/side_by_side.sh
runs=${1:-11}
if ! command -v xxd >/dev/null 2>&1; then
    echo "xxd is not installed (package xxd or vim-common): nothing to compare against." >&2
    exit 2
fi
bench_setup
head -c 1048576 /dev/urandom >"$work/data.bin"

side_by_side "$runs" \
    'printf "d 0 L100000\nq\n" | "$tesk" >"$work/tesk.out"' \
    'xxd "$work/data.bin" >"$work/xxd.out"'

rows=$(grep -c '^[0-9A-F][0-9A-F]_[0-9A-F]*:  ' "$work/tesk.out" || true)
if [ "$rows" -ne 65536 ]; then
    echo "unexpected dump: $rows rows instead of 65536" >&2
    exit 1
fi
echo "tesk d 0 L100000 > file: $runs runs, median $a_ms ms"
echo "xxd 1 MB file > file:    $runs runs, median $b_ms ms"
echo "ratio tesk / xxd: $ratio"
