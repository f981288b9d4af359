#!/usr/bin/env bash
# Plays queltaplay in a real terminal (a tmux pane) and checks what the player sees.
#   run.sh <case> <build-dir>
# Each case types keys with send-keys, waits for the screen to show what it expects
# (polling capture-pane, never a fixed sleep), and at the end checks that the program
# exited as it should and left the terminal settings exactly as it found them.
# Exit status 77 (skipped) when tmux is not installed.
set -u
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed, so the line editor cannot be driven in a terminal."
  exit 77
fi
case_name=$1
build_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/quelta-tmux.XXXXXX")
socket="quelta-test-$$-$case_name"
export LC_ALL=C.UTF-8
unset TMUX
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

"$build_dir/queltac" "$here/game.quelta" -o "$work/game.queltab" >/dev/null 2>&1 || {
  echo "FAIL: the test game does not compile"
  exit 1
}

failures=0
fail() {
  echo "FAIL ($case_name): $*"
  echo "---- screen:"
  screen | sed 's/^/| /'
  echo "----"
  failures=$((failures + 1))
}

# The screen with everything that scrolled off it, wrapped rows joined.
screen() { tm capture-pane -p -J -S - -t play 2>/dev/null; }
cursor() { tm display -p -t play '#{cursor_x} #{cursor_y}'; }
# The screen row the cursor is on (tmux drops trailing spaces: the cursor shows them).
row() {
  local y
  y=$(tm display -p -t play '#{cursor_y}')
  tm capture-pane -p -t play -S "$y" -E "$y"
}
keys() { tm send-keys -t play "$@"; }
typed() { tm send-keys -t play -l "$1"; }

# poll <description> <command...>: retries the command until it succeeds (30 s at most,
# for a machine under load).
poll() {
  local what=$1 deadline=$((SECONDS + 30))
  shift
  while ((SECONDS < deadline)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for $what"
  return 1
}
shows() { screen | grep -qF -- "$1"; }
row_is() { [ "$(row)" = "$1" ]; }
x_is() { [ "$(tm display -p -t play '#{cursor_x}')" = "$1" ]; }
y_is() { [ "$(tm display -p -t play '#{cursor_y}')" = "$1" ]; }
raw() { stty -F "$tty" -a | grep -q -- '-icanon'; }
expect_screen() { poll "the screen to show \"$1\"" shows "$1"; }
expect_row() { poll "the line to read \"$1\" (it reads \"$(row)\")" row_is "$1"; }
expect_x() { poll "the cursor in column $1 (it is at $(cursor))" x_is "$1"; }
expect_y() { poll "the cursor on row $1 (it is at $(cursor))" y_is "$1"; }
# The editor waits for a line: the terminal is in raw mode. Only meaningful once something
# printed after the previous line was read has been seen.
ready() { poll "the editor to wait for a line" raw; }
# enter <echo>: Enter, then the game's echo of the line, then the next prompt.
enter() {
  keys Enter
  expect_screen "> $1"
  ready
}

# start [VAR=value...]: runs the player in a fresh 80x24 pane and waits until the editor
# waits for the first line. The player's pid goes to $work/pid; after it exits the pane shows
# "exit status N" and saves the terminal settings. With job_control=1 the pane's shell runs
# it as a job: once it stops, the shell saves the terminal settings in stty.stopped and
# brings it back to the foreground.
job_control=0
start() {
  {
    [ "$job_control" = 1 ] && echo "set -m"
    cat <<EOF
cd "$work"
stty -g > stty.before
env $* bash -c 'echo \$\$ > pid; exec "$build_dir/queltaplay" game.queltab'
EOF
    [ "$job_control" = 1 ] && cat <<'EOF'
echo "stopped with $?"
stty -g > stty.stopped
fg %1 >/dev/null
EOF
    cat <<'EOF'
echo "exit status $?"
stty -g > stty.after
echo "pane finished"
exec sleep 600
EOF
  } >"$work/pane.sh"
  tm new-session -d -s play -x 80 -y 24 "bash $work/pane.sh"
  tty=$(tm display -p -t play '#{pane_tty}')
  expect_screen "The Editing Room"
  ready
  expect_x 0
}

# finished <status>: the player has exited with that status (an extended regular
# expression) and the terminal is as before.
finished() {
  expect_screen "pane finished" || return
  screen | grep -qE -- "^exit status ($1)\$" || fail "expected exit status $1"
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "terminal settings changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
}

# Typing and editing: UTF-8 text, cursor keys, Home/End, Delete, Ctrl-A/E/K/U, and a line
# with wide characters, each checked on the screen and in the line the game receives.
case_editing() {
  start
  typed 'hello wörld'
  expect_row 'hello wörld'
  keys Left Left Left
  expect_x 8
  keys BSpace
  typed X
  keys Home
  typed '>'
  keys End
  typed '!'
  expect_row '>hello wXrld!'
  expect_x 13
  enter '>hello wXrld!'

  typed 'abcdef'
  keys Home Right DC
  expect_row 'acdef'
  keys C-e
  typed Z
  keys Left Left C-k
  expect_row 'acde'
  keys C-a
  typed '['
  expect_x 1
  enter '[acde'

  typed 'junk'
  keys C-u
  expect_row ''
  expect_x 0
  typed 'é日本語'
  expect_x 7
  keys Left
  expect_x 5
  keys Left Left
  expect_x 1
  keys Left
  expect_x 0
  keys Right BSpace
  expect_row '日本語'
  expect_x 0
  keys Right Right
  expect_x 4
  enter '日本語'
  typed quit
  keys Enter
  finished 0
}

# History: each line once, never an empty one; Up and Down walk it and come back to the
# line being typed.
case_history() {
  start
  typed ponder
  enter ponder
  typed polish
  enter polish
  typed polish
  keys Enter
  poll "the second polish" test "$(screen | grep -c '^> polish$')" = 2
  ready
  # An empty line: the prompt moves down a row.
  local y
  y=$(tm display -p -t play '#{cursor_y}')
  keys Enter
  expect_y $((y + 2 > 23 ? 23 : y + 2))
  ready
  typed plunder
  enter plunder
  typed 'half typed'
  keys Up
  expect_row 'plunder'
  keys Up
  expect_row 'polish'
  keys Up
  expect_row 'ponder'
  expect_x 6
  # Up at the oldest entry and Down at the typed line do nothing.
  keys Up Down
  expect_row 'polish'
  keys Down
  expect_row 'plunder'
  keys Down
  expect_row 'half typed'
  keys Down Up
  expect_row 'plunder'
  keys BSpace
  enter plunde
  keys C-d
  finished 0
}

# TAB: a single candidate completes with a space; several complete their common prefix;
# the second TAB lists them in columns fitted to COLUMNS, and the line is drawn again
# below the list.
case_completion() {
  start COLUMNS=21
  typed pon
  keys Tab
  expect_row 'ponder'
  expect_x 7
  enter 'ponder'
  typed po
  keys Tab
  expect_row 'po'
  keys Tab
  expect_screen 'polish  ponder'
  expect_row 'po'
  typed n
  keys Tab
  expect_row 'ponder'
  expect_x 7
  keys C-u
  typed p
  keys Tab Tab
  expect_screen 'plunder  polish'
  expect_screen 'ponder'
  expect_row 'p'
  keys C-u
  typed 'pLu'
  keys Tab
  expect_row 'pLunder'
  expect_x 8
  enter 'pLunder'
  keys C-d
  finished 0
}

# Ctrl-C gives back an empty line at any point of the line; Ctrl-D is ignored on a line
# with text and ends the game on an empty one.
case_interrupt() {
  local y
  start
  typed 'abc def'
  keys Left Left
  expect_x 5
  y=$(tm display -p -t play '#{cursor_y}')
  keys C-c
  expect_screen 'abc def^C'
  # The empty line reaches the game, which ignores it; then the next prompt.
  expect_y $((y + 2 > 23 ? 23 : y + 2))
  ready
  typed ponder
  enter ponder
  shows '> abc def' && fail "the interrupted line reached the game"
  typed x
  keys C-d
  typed y
  expect_row 'xy'
  keys BSpace BSpace C-d
  finished 0
}

# A line longer than the buffer keeps its first 1023 bytes; a line wider than the screen is
# shown as a window around the cursor on one row and never wraps.
case_long_line() {
  start
  local a1000 c500 y around
  a1000=$(head -c 1000 /dev/zero | tr '\0' 'a')
  c500=$(head -c 500 /dev/zero | tr '\0' 'c')
  # A paste of 1500 bytes and Enter: the game receives the first 1023.
  printf '%s%s\r' "$a1000" "$c500" >"$work/paste"
  tm load-buffer "$work/paste"
  tm paste-buffer -t play
  expect_screen "> $a1000${c500:0:23}"$'\n'
  ready
  # A paste that just fits (tmux may deliver a paste and later keys out of order, so the
  # last byte is awaited on the screen before anything else is typed).
  printf '%s%s' "$a1000" "${c500:0:23}" >"$work/paste"
  tm load-buffer "$work/paste"
  tm paste-buffer -t play
  expect_row "${a1000:0:56}${c500:0:23}"
  expect_x 79
  y=$(tm display -p -t play '#{cursor_y}')
  around=$(tm capture-pane -p -t play -S $((y - 1)) -E $((y - 1)))
  [ "$y" -lt 23 ] && around+=$(tm capture-pane -p -t play -S $((y + 1)) -E 23 | tr -d '\n')
  [ -z "$around" ] || fail "the long line was drawn over several rows"
  keys Left
  expect_x 78
  keys Home
  expect_x 0
  expect_row "${a1000:0:79}"
  keys DC
  typed 'b'
  expect_row "b${a1000:0:78}"
  expect_x 1
  keys End
  expect_x 79
  expect_y "$y"
  keys BSpace Enter
  # The first a made a b and the last c gone.
  expect_screen "> b${a1000:1}${c500:0:22}"$'\n'
  ready
  keys C-d
  finished 0
}

# Signals while a line is being edited (sent from outside: the keyboard's Ctrl-C and
# Ctrl-\ are keys in the editor) end the program with the terminal put back.
case_signals() {
  local sig status
  for sig in TERM HUP SEGV; do
    # A sanitizer build would take SIGSEGV for itself: it is told to leave it to the player.
    start ASAN_OPTIONS=handle_segv=0
    typed 'half a line'
    expect_row 'half a line'
    kill -s "$sig" "$(cat "$work/pid")"
    case $sig in TERM) status=143 ;; HUP) status=129 ;; SEGV) status=139 ;; esac
    finished "$status"
    tm kill-session -t play
  done
}

# Stopped while editing (SIGTSTP from outside: Ctrl-Z is a key in the editor), the player
# gives the terminal back as it found it; continued, it takes raw mode again, draws the line
# afresh and goes on.
case_stop() {
  job_control=1
  start
  typed 'abc'
  expect_row 'abc'
  kill -s TSTP "$(cat "$work/pid")"
  expect_screen 'stopped with 148'
  cmp -s "$work/stty.before" "$work/stty.stopped" ||
    fail "terminal settings while stopped: $(cat "$work/stty.stopped"), before: $(cat "$work/stty.before")"
  expect_row 'abc'
  typed 'd'
  expect_row 'abcd'
  enter 'abcd'
  keys C-d
  finished 0
}

# Quitting with QUIT in capitals, and quitting right after a completion listing.
case_quit() {
  start
  typed p
  keys Tab Tab
  expect_screen 'plunder  polish   ponder'
  keys C-u
  typed QUIT
  keys Enter
  finished 0
}

if ! declare -F "case_$case_name" >/dev/null; then
  echo "unknown case $case_name"
  exit 2
fi
"case_$case_name"
if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "ok: $case_name"
