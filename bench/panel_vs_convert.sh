#!/bin/sh
# tesk-panel composing an 800 x 480 panel of three windows (MAIN1 384 x 480
# and MAIN2 416 x 480 side by side in RGB 5:6:5, PIP2 320 x 240 in RGB 8:8:8
# over both) into a PNG file, against ImageMagick compositing the same three
# images onto the background into a PNG: median wall time of N runs each,
# side by side, and their ratio (tesk-panel / convert). Both are whole
# processes. Then the watch mode's CPU use while nothing changes, over
# WATCH_SECONDS (default 5), from /proc/PID/stat.
# usage: bench/panel_vs_convert.sh [runs]   (default 11; TESK=path,
# PANEL=path and CONVERT=path pick other binaries; /usr/bin/convert is taken
# first, so that no wrapper earlier in PATH is timed). Without ImageMagick
# only the watch mode is measured.
set -e
cd "$(dirname "$0")/.."
. bench/side_by_side.sh
runs=${1:-11}
watch_seconds=${WATCH_SECONDS:-5}
panel=$(realpath "${PANEL:-build/tesk-panel}")
if [ ! -x "$panel" ]; then
    echo "$panel is missing: build it first (make)." >&2
    exit 2
fi
if [ -z "$CONVERT" ]; then
    CONVERT=convert
    [ -x /usr/bin/convert ] && CONVERT=/usr/bin/convert
fi
have_convert=yes
"$CONVERT" -version 2>/dev/null | grep -q ImageMagick || have_convert=no
bench_setup

# The three pictures, made by a script so that no tool is needed for them.
python3 - "$work" <<'PY'
import sys
def ppm(name, w, h, f):
    with open(f"{sys.argv[1]}/{name}", "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (w, h))
        out.write(bytes(c for y in range(h) for x in range(w) for c in f(x, y)))
ppm("main1.ppm", 384, 480, lambda x, y: (x * 255 // 383, y * 255 // 479, 128))
ppm("main2.ppm", 416, 480, lambda x, y: ((x ^ y) & 255, 64, x * 255 // 415))
ppm("pip.ppm", 320, 240, lambda x, y: (255, (x * y) & 255, y))
PY

export VQCEMULATE=usb
(cd "$work" && "$tesk" >setup.out 2>&1 <<'TESK'
set hdp 800t
set vdp 480t
set main1 1
set main2 1
set pip2 1
set mainformat 0
win bg=203040
win mp sa=0 so=768 h=480 iw=384 ih=480 ix=0 iy=0
fload16 main1.ppm REG 418 L1 F=565
win main1 sa=0 so=384 f=0 h=480 iw=384 ih=480 ix=0 iy=0 dx=0 dy=0
win mp sa=60000 so=832 h=480 iw=416 ih=480 ix=0 iy=0
fload16 main2.ppm REG 418 L1 F=565
win main2 sa=60000 so=416 f=0 h=480 iw=416 ih=480 ix=0 iy=0 dx=384 dy=0
win mp sa=100000 so=960 h=240 iw=320 ih=240 ix=0 iy=0
fload16 pip.ppm REG 418 L1 F=888
win pip sa=100000 so=320 f=1 h=240 iw=320 ih=240 ix=0 iy=0 dw=. dh=. dx=240 dy=120
q
TESK
)
unset VQCEMULATE
if grep -q ERROR "$work/setup.out"; then
    cat "$work/setup.out" >&2
    exit 1
fi

if [ "$have_convert" = yes ]; then
    side_by_side "$runs" \
        '"$panel" -o "$work/panel.png"' \
        '"$CONVERT" -size 800x480 xc:"#203040" "$work/main1.ppm" -geometry +0+0 -composite "$work/main2.ppm" -geometry +384+0 -composite "$work/pip.ppm" -geometry +240+120 -composite "$work/convert.png"'
    if ! "$CONVERT" "$work/panel.png" -format '%wx%h' info: | grep -q '^800x480$'; then
        echo "tesk-panel did not write an 800 x 480 frame" >&2
        exit 1
    fi
    echo "tesk-panel -o panel.png (800 x 480, 3 windows): $runs runs, median $a_ms ms"
    echo "convert ... -composite x3 panel.png:           $runs runs, median $b_ms ms"
    echo "ratio tesk-panel / convert: $ratio"
else
    echo "ImageMagick is not installed (apt-get install imagemagick): the composition is not compared." >&2
fi

# The watch mode on the same board, drawing into a file, while nothing changes.
"$panel" --watch >"$work/watch.out" 2>&1 &
pid=$!
sleep 1 # the first frame is drawn
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
t0=$(ticks)
sleep "$watch_seconds"
t1=$(ticks)
kill "$pid" # a background job ignores SIGINT
wait "$pid" || true
hz=$(getconf CLK_TCK)
echo "tesk-panel --watch, nothing changing: $((t1 - t0)) ticks of 1/$hz s in $watch_seconds s" \
    "= $(awk "BEGIN { printf \"%.2f\", 100 * ($t1 - $t0) / $hz / $watch_seconds }") % of one core"
