#!/bin/bash
# A counting loop of 100000 rounds as a whole process: TESK's WHILE beside
# bash and tclsh. Median wall time of N runs each, and the ratios.
# usage: bench/while_loop.sh [runs] [path/to/tesk]   (defaults: 5, build/tesk)
set -e
cd "$(dirname "$0")/.."
runs=${1:-5}
tesk=$(realpath "${2:-build/tesk}")
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "/dev/shm/orven corp.$VQCBOARD" "/dev/shm/24806QXEMutex$VQCBOARD"' EXIT
export VQCBOARD="bench$$"
printf 'VERBOSE SET:OFF\nSET $i 0\nWHILE ($i < 100000t) DO SET $i $i+1\n' > "$work/loop.txt"
printf 'for {set i 0} {$i < 100000} {incr i} {}\n' > "$work/loop.tcl"

# Median wall time in milliseconds of `runs` runs of the command.
median_ms() {
    local times="" i t0 t1
    for ((i = 0; i < runs; i++)); do
        t0=$(date +%s%N)
        (cd "$work" && "$@" >/dev/null </dev/null)
        t1=$(date +%s%N)
        times="$times $(((t1 - t0) / 1000))"
    done
    echo "$times" | tr ' ' '\n' | grep . | sort -n | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

# The loop must really count: the same loop, then its final value.
{ cat "$work/loop.txt"; printf 'PRINT $i.st "\\n"\n'; } > "$work/check.txt"
final=$(cd "$work" && "$tesk" check </dev/null | grep -c '^100000$' || true)

tesk_ms=$(median_ms "$tesk" loop)
bash_ms=$(median_ms bash -c 'i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done')
tcl_ms=$(median_ms tclsh "$work/loop.tcl")
start_ms=$(median_ms "$tesk" ver)

echo "100000-round counting loop, median of $runs runs (whole process, wall time):"
printf '  tesk WHILE   %8s ms   (start-up alone: %s ms)\n' "$tesk_ms" "$start_ms"
printf '  bash while   %8s ms\n' "$bash_ms"
printf '  tclsh for    %8s ms\n' "$tcl_ms"
awk -v t="$tesk_ms" -v b="$bash_ms" -v c="$tcl_ms" 'BEGIN {
    printf "  tesk/bash %.2f   tesk/tclsh %.2f\n", t / b, t / c }'
[ "$final" = 1 ] || echo "  WARNING: the TESK loop did not end with \$i = 100000"
