#!/bin/bash
# A counting loop of 100000 rounds as a whole process, side by side in one
# run: TESK's WHILE, tclsh with the loop compiled (inside a proc), tclsh from
# a script file, bash, and TESK's loop with `X 20 $i` in the body (its cost
# per round beyond the bare loop). The commands take turns each run, so a
# drift of the machine's speed reaches all alike; medians of N runs.
# usage: bench/while_loop.sh [runs] [path/to/tesk]   (defaults: 5, build/tesk)
set -e
cd "$(dirname "$0")/.."
runs=${1:-5}
rounds=100000
tesk=$(realpath "${2:-build/tesk}")
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "/dev/shm/orven corp.$VQCBOARD" "/dev/shm/24806QXEMutex$VQCBOARD"' EXIT
export VQCBOARD="bench$$"
printf 'VERBOSE SET:OFF\nSET $i 0\nWHILE ($i < %dt) DO SET $i $i+1\n' $rounds > "$work/loop.txt"
printf 'VERBOSE SET:OFF\nSET $i 0\nWHILE ($i < %dt) DO X 20 $i; SET $i $i+1\n' $rounds > "$work/loopx.txt"
printf 'for {set i 0} {$i < %d} {incr i} {}\n' $rounds > "$work/loop.tcl"
printf 'proc loop {} {for {set i 0} {$i < %d} {incr i} {}}\nloop\n' $rounds > "$work/proc.tcl"

names=(tesk tcl_proc tcl_file bash tesk_x start)
run() {
    case $1 in
    tesk) "$tesk" loop ;;
    tcl_proc) tclsh proc.tcl ;;
    tcl_file) tclsh loop.tcl ;;
    bash) bash -c "i=0; while [ \$i -lt $rounds ]; do i=\$((i+1)); done" ;;
    tesk_x) "$tesk" loopx ;;
    start) "$tesk" ver ;;
    esac
}

# The loops must really count: the same loop, then its final value.
{ cat "$work/loopx.txt"; printf 'PRINT $i.st "\\n"\n'; } > "$work/check.txt"
final=$(cd "$work" && "$tesk" check </dev/null | grep -c "^$rounds\$" || true)

declare -A times
for ((r = 0; r < runs; r++)); do
    for name in "${names[@]}"; do
        t0=$(date +%s%N)
        (cd "$work" && run "$name" >/dev/null </dev/null)
        t1=$(date +%s%N)
        times[$name]="${times[$name]} $(((t1 - t0) / 1000))"
    done
done
# Median in milliseconds.
median() {
    echo "${times[$1]}" | tr ' ' '\n' | grep . | sort -n |
        awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}
tesk_ms=$(median tesk) proc_ms=$(median tcl_proc) file_ms=$(median tcl_file)
bash_ms=$(median bash) x_ms=$(median tesk_x) start_ms=$(median start)

echo "$rounds-round counting loop, median of $runs runs (whole process, wall time):"
printf '  tesk WHILE            %8s ms   (start-up alone: %s ms)\n' "$tesk_ms" "$start_ms"
printf '  tclsh, compiled proc  %8s ms\n' "$proc_ms"
printf '  tclsh, script file    %8s ms\n' "$file_ms"
printf '  bash while            %8s ms\n' "$bash_ms"
printf '  tesk WHILE, X 20 $i   %8s ms\n' "$x_ms"
awk -v t="$tesk_ms" -v p="$proc_ms" -v f="$file_ms" -v b="$bash_ms" -v x="$x_ms" -v n=$rounds 'BEGIN {
    printf "  tesk/tclsh-proc %.2f   tesk/tclsh-file %.2f   tesk/bash %.2f\n", t / p, t / f, t / b
    printf "  X 20 $i beyond the bare loop: %.3f us per round\n", (x - t) * 1000 / n }'
[ "$final" = 1 ] || echo "  WARNING: the TESK loop did not end with \$i = $rounds"
