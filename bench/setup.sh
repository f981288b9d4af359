# Shared start of the size-sweep benchmark scripts (frontend, decode, save), sourced as
#   source "$(dirname "$0")/../setup.sh" <timer> "$@"
# It sets repo, build (the build folder, first argument), sizes (the remaining arguments,
# default 10000 100000 1000000 lines), gen (the game generator) and work (a scratch
# folder, or $QUELTA_BENCH_WORK when set: kept and reused), and stops with status 2 unless
# queltac and the timer bench/<timer> are built.
timer=$1
shift
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
gen="$repo/bench/gen/gen_game.py"
[ -x "$build/queltac" ] && [ -x "$build/bench/$timer" ] || { echo "run.sh: build $build first" >&2; exit 2; }

if [ -n "${QUELTA_BENCH_WORK:-}" ]; then
  work=$QUELTA_BENCH_WORK; mkdir -p "$work"
else
  work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fi
