#!/usr/bin/env bash
# Reader benchmark: generates games of growing size, compiles them with queltac, and times
# loading each .queltab: queltaplay as a whole (which loads the game, then ends) and the
# decoder in process (decode_bench.cpp), to show that loading grows linearly.
#
#   bench/decode/run.sh [build-dir] [lines...]      (default: build 10000 100000 1000000)
#
# Games come from bench/gen/gen_game.py. Generated files go to a scratch folder, or to
# $QUELTA_BENCH_WORK when set (kept and reused). The timer is a build target
# (bench/CMakeLists.txt, on with QUELTA_BENCH).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../setup.sh" decode_bench "$@"

printf '\n%10s %12s %14s  %s\n' lines "queltab bytes" "queltaplay(s)" "in process"
for n in "${sizes[@]}"; do
  game="$work/game$n.quelta"
  [ -f "$game" ] || python3 "$gen" --lines "$n" --out "$game" --walk "$work/game$n.walk" >/dev/null
  [ -f "$work/game$n.queltab" ] || "$build/queltac" "$game" -o "$work/game$n.queltab" >/dev/null
  lines=$(cat "$work"/game"$n"*.quelta | wc -l)
  bytes=$(wc -c <"$work/game$n.queltab")
  t0=$(date +%s.%N); "$build/queltaplay" "$work/game$n.queltab" </dev/null >/dev/null 2>&1 || true; t1=$(date +%s.%N)
  t=$(python3 -c "print('%.3f' % ($t1 - $t0))")
  inproc=$("$build/bench/decode_bench" "$work/game$n.queltab" 2>&1 || true)
  printf '%10s %12s %14s  %s\n' "$lines" "$bytes" "$t" "$inproc"
done
