#!/usr/bin/env bash
# Runs one golden case: run_case.sh <case-dir> <build-dir> [--update]
# The case's "cmd" runs under bash in a scratch copy of the case folder, with the
# build folder first on PATH and QUELTA_ROOT naming the source tree. Its stdout,
# stderr and exit status are compared with expected_stdout, expected_stderr and
# expected_status (missing: empty, empty, 0).
# --update writes the actual results as the new expectations (check them by hand!).
set -u
case_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
update=${3:-}
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/quelta-golden.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir/." "$work/"
rm -f "$work/expected_stdout" "$work/expected_stderr" "$work/expected_status"

cd "$work"
QUELTA_ROOT="$root" PATH="$build_dir:$PATH" timeout 120 bash -c "$(cat "$case_dir/cmd")" >"$work/.stdout" 2>"$work/.stderr"
status=$?

if [ "$update" = "--update" ]; then
  cp "$work/.stdout" "$case_dir/expected_stdout"
  cp "$work/.stderr" "$case_dir/expected_stderr"
  echo "$status" >"$case_dir/expected_status"
  [ -s "$case_dir/expected_stdout" ] || rm -f "$case_dir/expected_stdout"
  [ -s "$case_dir/expected_stderr" ] || rm -f "$case_dir/expected_stderr"
  [ "$status" = 0 ] && rm -f "$case_dir/expected_status"
  exit 0
fi

fail=0
compare() {  # compare <what> <expected file> <actual file>
  if [ -f "$2" ]; then exp="$2"; else exp=/dev/null; fi
  if ! cmp -s "$exp" "$3"; then
    echo "--- $1 differs (expected vs actual):"
    diff -u "$exp" "$3" | head -n 80
    fail=1
  fi
}
compare stdout "$case_dir/expected_stdout" "$work/.stdout"
compare stderr "$case_dir/expected_stderr" "$work/.stderr"
want=0
[ -f "$case_dir/expected_status" ] && want=$(tr -d ' \n' <"$case_dir/expected_status")
if [ "$status" != "$want" ]; then
  echo "--- exit status: expected $want, got $status"
  fail=1
fi
exit $fail
