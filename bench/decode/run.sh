#!/usr/bin/env bash
# Reader benchmark: generates games of growing size, compiles them with queltac, and times
# loading each .queltab: queltaplay as a whole (which loads the game, then ends) and the
# decoder in process (decode_bench.cpp), to show that loading grows linearly.
#
#   bench/decode/run.sh [build-dir] [lines...]      (default: build 10000 100000 1000000)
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
[ -x "$build/queltac" ] && [ -f "$build/libqueltaplay_lib.a" ] || { echo "run.sh: build $build first" >&2; exit 2; }

if [ -n "${QUELTA_BENCH_WORK:-}" ]; then
  work=$QUELTA_BENCH_WORK; mkdir -p "$work"
else
  work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fi

echo "building the load timer"
c++ -std=c++20 -O2 -I"$repo" "$here/decode_bench.cpp" "$build/libqueltaplay_lib.a" -o "$work/decode_bench"

printf '\n%10s %12s %14s  %s\n' lines "queltab bytes" "queltaplay(s)" "in process"
for n in "${sizes[@]}"; do
  game="$work/game$n.quelta"
  [ -f "$game" ] || python3 "$gen" --lines "$n" --out "$game" --walk "$work/game$n.walk" >/dev/null
  [ -f "$work/game$n.queltab" ] || "$build/queltac" "$game" -o "$work/game$n.queltab" >/dev/null
  lines=$(cat "$work"/game"$n"*.quelta | wc -l)
  bytes=$(wc -c <"$work/game$n.queltab")
  t0=$(date +%s.%N); "$build/queltaplay" "$work/game$n.queltab" </dev/null >/dev/null 2>&1 || true; t1=$(date +%s.%N)
  t=$(python3 -c "print('%.3f' % ($t1 - $t0))")
  inproc=$("$work/decode_bench" "$work/game$n.queltab" 2>&1 || true)
  printf '%10s %12s %14s  %s\n' "$lines" "$bytes" "$t" "$inproc"
done
