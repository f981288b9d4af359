#!/usr/bin/env bash
# Front-end benchmark: generates games of growing size and times queltac on each, plus
# the phases of one compile measured in process (frontend_bench.cpp), to show that
# reading, lexing and parsing grow linearly with the source.
#
#   bench/frontend/run.sh [build-dir] [lines...]      (default: build 10000 100000 1000000)
#
# Games come from the shared generator gen_game.py (set QUELTA_GEN to its path; the
# default is /work/shared/bench/gen_game.py). Generated files go to a scratch folder,
# or to $QUELTA_BENCH_WORK when set (kept and reused).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
gen=${QUELTA_GEN:-/work/shared/bench/gen_game.py}
[ -f "$gen" ] || { echo "run.sh: no game generator at $gen (set QUELTA_GEN)" >&2; exit 2; }
[ -x "$build/queltac" ] && [ -f "$build/libqueltac_lib.a" ] || { echo "run.sh: build $build first" >&2; exit 2; }

if [ -n "${QUELTA_BENCH_WORK:-}" ]; then
  work=$QUELTA_BENCH_WORK; mkdir -p "$work"
else
  work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fi

echo "building the phase timer"
c++ -std=c++20 -O2 -I"$repo" "$here/frontend_bench.cpp" "$build/libqueltac_lib.a" -o "$work/frontend_bench"

best() {  # best() <runs> <command...>: the fastest wall time of several runs, in seconds
  local runs=$1; shift
  local bestt=
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s.%N)
    bestt=$(python3 -c "a='$bestt'; d=$t1-$t0; print(d if not a else min(float(a), d))")
  done
  printf '%.3f' "$bestt"
}

printf '\n%10s %10s %12s  %s\n' lines bytes "queltac(s)" "phases (one run)"
for n in "${sizes[@]}"; do
  game="$work/game$n.quelta"
  [ -f "$game" ] || python3 "$gen" --lines "$n" --out "$game" --walk "$work/game$n.walk" >/dev/null
  lines=$(cat "$work"/game"$n"*.quelta | wc -l)
  bytes=$(cat "$work"/game"$n"*.quelta | wc -c)
  runs=3; [ "$n" -ge 1000000 ] && runs=1
  t=$(best "$runs" "$build/queltac" "$game" -o "$work/game$n.queltab")
  phases=$("$work/frontend_bench" "$game" 2>/dev/null || true)
  printf '%10s %10s %12s  %s\n' "$lines" "$bytes" "$t" "$phases"
done
