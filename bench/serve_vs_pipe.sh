#!/bin/bash
# Requests per second of `x 20` through the command server and the Python
# client over a Unix socket, side by side with what users do without it:
# the same line piped into a fresh TESK per request. Both on the emulated
# USB board, in one run.
# usage: bench/serve_vs_pipe.sh [requests] [pipe runs] [path/to/tesk]
set -e
cd "$(dirname "$0")/.."
requests=${1:-20000}
pipes=${2:-200}
tesk=$(realpath "${3:-build/tesk}")
client=$(realpath clients/python)
work=$(mktemp -d)
export VQCBOARD="bench$$" VQCEMULATE=${VQCEMULATE-usb}
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
    rm -f /dev/shm/*"$VQCBOARD"
}
trap cleanup EXIT

(cd "$work" && exec "$tesk" "/serve:$work/tesk.sock" >"$work/server.out" 2>&1) &
server=$!
for _ in $(seq 100); do [ -S "$work/tesk.sock" ] && break; sleep 0.05; done

served=$(PYTHONPATH="$client" python3 - "$work/tesk.sock" "$requests" <<'PY'
import sys, time
from tesk import Tesk
with Tesk(sys.argv[1]) as tesk:
    n = int(sys.argv[2])
    for _ in range(200):
        tesk.run("x 20")
    t0 = time.perf_counter()
    for _ in range(n):
        if not tesk.run("x 20").ok:
            raise SystemExit("x 20 failed")
    print(f"{n / (time.perf_counter() - t0):.0f}")
PY
)

t0=$(date +%s%N)
for ((i = 0; i < pipes; i++)); do
    echo "x 20" | "$tesk" >/dev/null
done
t1=$(date +%s%N)
piped=$(awk -v n="$pipes" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')

echo "x 20 round trips per second (emulated USB board):"
printf '  command server, Python client, Unix socket  %8s /s   (%s requests)\n' "$served" "$requests"
printf '  a fresh TESK per request, line piped in      %8s /s   (%s runs)\n' "$piped" "$pipes"
awk -v s="$served" -v p="$piped" 'BEGIN { printf "  server / piped: %.0f x\n", s / p }'
