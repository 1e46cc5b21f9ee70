#!/bin/sh
# F and S over 4 MB of display memory, each against `tesk ver` (start-up and
# exit alone): median wall time of N runs each, side by side, and the ratio
# (command / ver). Both are whole processes on the simulated controller.
# usage: bench/fill_search_vs_ver.sh [runs]   (default 11; TESK=path picks another binary)
set -e
cd "$(dirname "$0")/.."
. bench/side_by_side.sh
runs=${1:-11}
bench_setup

# vs_ver LABEL COMMAND...: one row.
vs_ver() {
    label=$1
    shift
    side_by_side "$runs" '"$tesk" '"$*"' >/dev/null' '"$tesk" ver >/dev/null'
    echo "$label: $runs runs, median $a_ms ms; tesk ver $b_ms ms; ratio $ratio"
}

vs_ver "tesk f 0 L200000 A5A5 (16-bit units)" f 0 L200000 A5A5
vs_ver "tesk s 0 L400000 5A   (8-bit units) " s 0 L400000 5A
