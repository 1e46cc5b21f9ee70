#!/bin/sh
# FLOAD of a 640x480 24-bit BMP into display memory as RGB 5:6:5, against
# ImageMagick converting the same BMP to RGB 5:6:5 pixel data: median wall
# time of N runs each, side by side, and their ratio (TESK / convert). Both
# are whole processes; the TESK time includes its start-up on the simulated
# controller.
# usage: bench/fload_vs_convert.sh [runs]   (default 11; TESK=path and
# CONVERT=path pick other binaries; the Debian package's /usr/bin/convert
# is taken first, so that no wrapper earlier in PATH is timed)
set -e
cd "$(dirname "$0")/.."
. bench/side_by_side.sh
runs=${1:-11}
if [ -z "$CONVERT" ]; then
    CONVERT=convert
    [ -x /usr/bin/convert ] && CONVERT=/usr/bin/convert
fi
if ! "$CONVERT" -version 2>/dev/null | grep -q ImageMagick; then
    echo "ImageMagick is not installed (apt-get install imagemagick): nothing to compare against." >&2
    exit 2
fi
bench_setup
"$CONVERT" -size 640x480 -seed 7 plasma: -type TrueColor BMP3:"$work/in.bmp"

side_by_side "$runs" \
    '(cd "$work" && "$tesk" fload in.bmp MEM 0 . F=0 >tesk.out)' \
    '"$CONVERT" "$work/in.bmp" -define bmp:subtype=RGB565 "$work/out565.bmp"'

# TESK must have sent the whole picture: 640 x 480 16-bit units.
if ! grep -q 'Len=4B000h Data=16-bits' "$work/tesk.out"; then
    echo "unexpected FLOAD output:" >&2
    cat "$work/tesk.out" >&2
    exit 1
fi
size=$(wc -c <"$work/out565.bmp")
if [ "$size" -lt 614400 ]; then
    echo "convert wrote $size bytes, less than 640 x 480 x 2" >&2
    exit 1
fi
echo "tesk fload in.bmp MEM 0 . F=0:            $runs runs, median $a_ms ms"
echo "convert in.bmp -define bmp:subtype=RGB565: $runs runs, median $b_ms ms"
echo "ratio tesk / convert: $ratio"
