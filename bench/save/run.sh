#!/usr/bin/env bash
# Save benchmark: generates games of growing size, compiles them with queltac, and times
# saving and restoring each world in process (save_bench.cpp), at the start and after its
# walkthrough, and whole runs of queltaplay that look, SAVE or RESTORE once.
#
#   bench/save/run.sh [build-dir] [lines...]      (default: build 10000 100000 1000000)
#
# Games come from bench/gen/gen_game.py. Generated files go to a scratch folder, or to
# $QUELTA_BENCH_WORK when set (kept and reused).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../setup.sh" save_bench "$@"

seconds() { python3 -c "print('%.3f' % ($2 - $1))"; }
for n in "${sizes[@]}"; do
  game="$work/game$n.quelta"
  [ -f "$game" ] || python3 "$gen" --lines "$n" --out "$game" --walk "$work/game$n.walk" >/dev/null
  [ -f "$work/game$n.queltab" ] || "$build/queltac" "$game" -o "$work/game$n.queltab" >/dev/null 2>&1
  echo "== $(cat "$work"/game"$n"*.quelta | wc -l) lines"
  "$build/bench/save_bench" "$work/game$n.queltab" "$work/game$n.walk"
  cd "$work"
  t0=$(date +%s.%N); "$build/queltaplay" "game$n.queltab" -c look >/dev/null; t1=$(date +%s.%N)
  "$build/queltaplay" "game$n.queltab" -c "save game$n.save" >/dev/null; t2=$(date +%s.%N)
  "$build/queltaplay" "game$n.queltab" -c "restore game$n.save" >/dev/null; t3=$(date +%s.%N)
  echo "queltaplay, whole runs: -c look $(seconds "$t0" "$t1") s; -c save $(seconds "$t1" "$t2") s; -c restore $(seconds "$t2" "$t3") s ($(wc -c <"game$n.save") bytes)"
  cd - >/dev/null
done
