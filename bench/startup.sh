#!/bin/sh
# Whole-process start-up time: median wall time of N runs of a TESK command.
# usage: bench/startup.sh [runs] [tesk arguments...]   (default: 20 runs of "/nocard ver")
set -e
cd "$(dirname "$0")/.."
runs=${1:-20}
[ $# -gt 0 ] && shift
[ $# -eq 0 ] && set -- /nocard ver
export VQCBOARD="bench$$"
times=""
i=0
while [ $i -lt "$runs" ]; do
    t0=$(date +%s%N)
    ./build/tesk "$@" >/dev/null </dev/null
    t1=$(date +%s%N)
    times="$times $(( (t1 - t0) / 1000 ))"
    i=$((i + 1))
done
rm -f "/dev/shm/orven corp.$VQCBOARD" "/dev/shm/24806QXEMutex$VQCBOARD"
echo "$times" | tr ' ' '\n' | grep . | sort -n | awk -v args="$*" '
    { t[NR] = $1 }
    END { printf "tesk %s: %d runs, median %.2f ms, min %.2f ms, max %.2f ms\n", args, NR, t[int((NR + 1) / 2)] / 1000, t[1] / 1000, t[NR] / 1000 }'
