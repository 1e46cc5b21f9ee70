# Sourced by the whole-process comparisons in bench/ from the repository's
# top folder: runs two shell commands in turn, A B A B ..., and gives the
# median wall time of each.
# side_by_side RUNS 'COMMAND A' 'COMMAND B' sets a_ms and b_ms (milliseconds)
# and ratio (A / B).

# Sets tesk (TESK=path, else build/tesk), a simulated board of its own and a
# scratch folder `work`, both removed at exit; exits 2 without the binary.
bench_setup() {
    tesk=$(realpath "${TESK:-build/tesk}")
    if [ ! -x "$tesk" ]; then
        echo "$tesk is missing: build it first (make)." >&2
        exit 2
    fi
    export VQCBOARD="bench$$"
    work=$(mktemp -d)
    trap 'rm -rf "$work"; rm -f "/dev/shm/orven corp.$VQCBOARD" "/dev/shm/24806QXEMutex$VQCBOARD"' EXIT
}

# Prints the median of the microsecond times given as arguments.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

side_by_side() {
    _runs=$1
    _a_times=""
    _b_times=""
    _i=0
    while [ "$_i" -lt "$_runs" ]; do
        _t0=$(date +%s%N)
        eval "$2"
        _t1=$(date +%s%N)
        eval "$3"
        _t2=$(date +%s%N)
        _a_times="$_a_times $(((_t1 - _t0) / 1000))"
        _b_times="$_b_times $(((_t2 - _t1) / 1000))"
        _i=$((_i + 1))
    done
    # shellcheck disable=SC2086
    _a=$(median $_a_times)
    # shellcheck disable=SC2086
    _b=$(median $_b_times)
    a_ms=$(awk -v t="$_a" 'BEGIN { printf "%.2f", t / 1000 }')
    b_ms=$(awk -v t="$_b" 'BEGIN { printf "%.2f", t / 1000 }')
    ratio=$(awk -v a="$_a" -v b="$_b" 'BEGIN { printf "%.2f", a / b }')
}
