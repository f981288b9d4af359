#!/usr/bin/env bash
# Passes and checks on a wide game: 50,000 top-level declarations and about 500,000
# references to them (gen_wide.py), timed phase by phase in process by the front-end
# phase timer.
#
#   bench/wide/run.sh [build-dir] [declarations]      (default: build 50000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
decls=${2:-50000}
[ -x "$build/bench/frontend_bench" ] || { echo "run.sh: build $build first (with QUELTA_BENCH on)" >&2; exit 2; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
python3 "$here/gen_wide.py" "$decls" >"$work/wide.quelta"
echo "$(wc -l <"$work/wide.quelta") lines, $decls declarations"
"$build/bench/frontend_bench" "$work/wide.quelta"
