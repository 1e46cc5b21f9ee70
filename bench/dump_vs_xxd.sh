#!/bin/sh
# D of 1 MB of display memory redirected to a file, against xxd of a 1 MB
# file: median wall time of N runs each, and their ratio (TESK / xxd).
# The TESK time includes its start-up on the simulated controller.
# usage: bench/dump_vs_xxd.sh [runs]   (default 11; TESK=path picks another binary)
set -e
cd "$(dirname "$0")/.."
runs=${1:-11}
if ! command -v xxd >/dev/null 2>&1; then
    echo "xxd is not installed (package xxd or vim-common): nothing to compare against." >&2
    exit 2
fi
tesk=${TESK:-build/tesk}
if [ ! -x "$tesk" ]; then
    echo "$tesk is missing: build it first (make)." >&2
    exit 2
fi
export VQCBOARD="bench$$"
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "/dev/shm/orven corp.$VQCBOARD" "/dev/shm/24806QXEMutex$VQCBOARD"' EXIT
head -c 1048576 /dev/urandom >"$work/data.bin"

# Prints the median of the microsecond times given as arguments.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

tesk_times=""
xxd_times=""
i=0
while [ $i -lt "$runs" ]; do
    t0=$(date +%s%N)
    printf 'd 0 L100000\nq\n' | "$tesk" >"$work/tesk.out"
    t1=$(date +%s%N)
    xxd "$work/data.bin" >"$work/xxd.out"
    t2=$(date +%s%N)
    tesk_times="$tesk_times $(((t1 - t0) / 1000))"
    xxd_times="$xxd_times $(((t2 - t1) / 1000))"
    i=$((i + 1))
done

rows=$(grep -c '^[0-9A-F][0-9A-F]_[0-9A-F]*:  ' "$work/tesk.out" || true)
if [ "$rows" -ne 65536 ]; then
    echo "unexpected dump: $rows rows instead of 65536" >&2
    exit 1
fi
# shellcheck disable=SC2086
tesk_median=$(median $tesk_times)
# shellcheck disable=SC2086
xxd_median=$(median $xxd_times)
awk -v runs="$runs" -v t="$tesk_median" -v x="$xxd_median" 'BEGIN {
    printf "tesk d 0 L100000 > file: %d runs, median %.2f ms\n", runs, t / 1000
    printf "xxd 1 MB file > file:    %d runs, median %.2f ms\n", runs, x / 1000
    printf "ratio tesk / xxd: %.2f\n", t / x
}'
