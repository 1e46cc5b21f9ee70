#!/bin/sh
# One-shot register and feature commands (`tesk x 20`, `tesk set hdp`), each
# side by side with `tesk ver` in alternating runs: median wall time of N
# runs each and the ratios. All are whole processes on the simulated
# controller; the difference is what the command's first use of the chip
# definition costs beyond start-up.
# usage: bench/oneshot_vs_ver.sh [runs]   (default 21; TESK=path picks another binary)
set -e
cd "$(dirname "$0")/.."
. bench/side_by_side.sh
runs=${1:-21}
bench_setup
# Run from the scratch folder itself: a subshell per run would add its own
# fork to figures of a few milliseconds.
cd "$work"

# Both commands must really answer, or the figures mean nothing.
x_out=$("$tesk" x 20 </dev/null)
set_out=$("$tesk" set hdp </dev/null)
case "$x_out" in *"[20] > "*) ;; *) echo "tesk x 20 printed no register value" >&2; exit 1 ;; esac
case "$set_out" in *"hdp (REG["*) ;; *) echo "tesk set hdp printed no feature value" >&2; exit 1 ;; esac

side_by_side "$runs" \
    '"$tesk" x 20 >/dev/null </dev/null' \
    '"$tesk" ver >/dev/null </dev/null'
x_ms=$a_ms
ver_ms=$b_ms
x_ratio=$ratio
side_by_side "$runs" \
    '"$tesk" set hdp >/dev/null </dev/null' \
    '"$tesk" ver >/dev/null </dev/null'

echo "one-shot commands against tesk ver, $runs alternating runs each, medians:"
echo "  tesk x 20      $x_ms ms   tesk ver $ver_ms ms   ratio $x_ratio"
echo "  tesk set hdp   $a_ms ms   tesk ver $b_ms ms   ratio $ratio"
