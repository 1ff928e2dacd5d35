# Sourced by the benchmark scripts.

# Best wall time in seconds of three runs of "$@" (its output is discarded).
best() {
  local b=999999 t0 t1
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    b=$(python3 -c "print(min($b, $t1 - $t0))")
  done
  echo "$b"
}

# Wall time in seconds of one run of "$@" (its output is discarded).
once() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  python3 -c "print($t1 - $t0)"
}

# paired ROUNDS A B [PREP]: runs the shell functions A and B in turn, A B A B ..., ROUNDS times
# each, PREP (untimed, when given) before every run, and prints the wall times of each and A's time
# as a multiple of B's taken pair by pair, each as median [min-max]: on a machine others share,
# pairing keeps the ratio meaningful while its speed drifts. Run the whole script under
# `taskset -c 0,1` to pin it (and the tools it starts) to two cores.
paired() {
  local rounds=$1 a=$2 b=$3 prep=${4:-} ta=() tb=() t0 t1
  for _ in $(seq "$rounds"); do
    [ -n "$prep" ] && "$prep"
    t0=$(date +%s.%N); "$a"; t1=$(date +%s.%N)
    ta+=("$(python3 -c "print($t1 - $t0)")")
    [ -n "$prep" ] && "$prep"
    t0=$(date +%s.%N); "$b"; t1=$(date +%s.%N)
    tb+=("$(python3 -c "print($t1 - $t0)")")
  done
  python3 - "$a" "$b" "${ta[*]}" "${tb[*]}" <<'PY'
import statistics, sys
name_a, name_b = sys.argv[1], sys.argv[2]
ta = [float(x) for x in sys.argv[3].split()]
tb = [float(x) for x in sys.argv[4].split()]
r = [x / y for x, y in zip(ta, tb)]
def show(v, unit=""):
    return f"{statistics.median(v):.3f}{unit} [{min(v):.3f}-{max(v):.3f}]"
print(f"  {name_a}: {show(ta, ' s')}")
print(f"  {name_b}: {show(tb, ' s')}")
print(f"  {name_a} / {name_b}, pair by pair ({len(r)} pairs): {show(r)}")
PY
}
