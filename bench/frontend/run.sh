#!/usr/bin/env bash
# Front-end benchmark: generates games of growing size and times queltac on each, plus
# the phases of one compile measured in process (frontend_bench.cpp), to show that
# reading, lexing and parsing grow linearly with the source.
#
#   bench/frontend/run.sh [build-dir] [lines...]      (default: build 10000 100000 1000000)
#
# Games come from bench/gen/gen_game.py. Generated files go to a scratch folder, or to
# $QUELTA_BENCH_WORK when set (kept and reused). The timer is a build target
# (bench/CMakeLists.txt, on with QUELTA_BENCH).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../setup.sh" frontend_bench "$@"

# best <runs> <command...>: the fastest wall time and the fastest processor time (user +
# system) of several runs, in seconds. On a shared machine the processor time is the
# steadier of the two.
best() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
wall = cpu = None
for _ in range(runs):
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, ru = os.wait4(p.pid, 0)
    w, c = time.perf_counter() - t0, ru.ru_utime + ru.ru_stime
    wall = w if wall is None else min(wall, w)
    cpu = c if cpu is None else min(cpu, c)
print(f"{wall:.3f} {cpu:.3f}")
PY
}

printf '\n%10s %10s %10s %10s  %s\n' lines bytes "wall(s)" "cpu(s)" "processor time of each phase of one compile"
for n in "${sizes[@]}"; do
  game="$work/game$n.quelta"
  [ -f "$game" ] || python3 "$gen" --lines "$n" --out "$game" --walk "$work/game$n.walk" >/dev/null
  files=("$game"); shopt -s nullglob; files+=("$work/game${n}"_part*.quelta); shopt -u nullglob
  lines=$(cat "${files[@]}" | wc -l)
  bytes=$(cat "${files[@]}" | wc -c)
  runs=5; [ "$n" -ge 1000000 ] && runs=2
  read -r wall cpu < <(best "$runs" "$build/queltac" "$game" -o "$work/game$n.queltab")
  phases=$("$build/bench/frontend_bench" "$game" 2>/dev/null || true)
  printf '%10s %10s %10s %10s  %s\n' "$lines" "$bytes" "$wall" "$cpu" "$phases"
done
