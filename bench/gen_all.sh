#!/bin/sh
# Whole-process time of tesk-gen writing all four files for the whole chip
# definition, beside `tesk /nocard ver` (start-up alone) as the anchor.
# Usage: bench/gen_all.sh [build folder] [runs]
set -e
build=${1:-build}
runs=${2:-50}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
time_runs() {
    start=$(date +%s%N)
    i=0
    while [ $i -lt "$runs" ]; do
        "$@" >/dev/null 2>&1
        i=$((i + 1))
    done
    end=$(date +%s%N)
    echo "$(( (end - start) / runs / 1000 )) us"
}
printf 'tesk-gen, all four files: '
time_runs "$build/tesk-gen" --header "$out/chip.h" --tables "$out/tables.c" \
    --csv-registers "$out/registers.csv" --csv-features "$out/features.csv"
printf 'tesk /nocard ver:          '
VQCBOARD=genbench time_runs "$build/tesk" /nocard ver
