#!/usr/bin/env bash
# The sysop's console as a sysop meets it, in tmux:
#  1. a door with its own terminal and qsmon attached to it show the same
#     screen, glyphs and colours (capture-pane -e of both panes);
#  2. a door started as a BBS starts it (FOSSIL_COM1=stdio, the caller on a
#     pty in UTF-8, no terminal of the sysop's) is listed by qsmon and
#     steered from it: Alt-C chats both ways, Esc ends the chat, PgDn takes
#     a minute, Ctrl-] detaches and the call goes on, attaching again
#     redraws at once, two consoles at once, and one stopped with SIGSTOP
#     does not hold up the caller's echo; the chat's banners stand alone on their rows (the
#     wall has pipe codes, whose notice is on the row the chat begins on),
#     the field comes back below the chat, and the caller's line is stored.
#
#   tests/e2e/sysop_console.sh path/to/build
#
# Exit 0 when all is right, 1 on a fault, 77 when tmux is missing.
set -u
build=${1:?usage: $0 path/to/build}
command -v tmux >/dev/null || { echo "tmux is missing"; exit 77; }

sock="qs-console-$$"
work=$(mktemp -d /tmp/qsc-XXXXXX)
mon="$work/m"
T() { tmux -L "$sock" "$@"; }
cleanup() { T kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
faults=0
fault() { echo "sysop console: $*"; faults=$((faults + 1)); }
shows() {  # pane text [tries of 0.1 s]
  for _ in $(seq "${3:-100}"); do
    T capture-pane -t "$1" -p | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  { echo "--- pane $1, waiting for \"$2\":"; T capture-pane -t "$1" -p | grep -v '^$'; } >&2
  return 1
}
env_of_door="env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=tmux-256color QS_MONITOR_DIR=$mon QS_LOG=$work/qs.log"

mkdir -p "$work/wall" && (cd "$work/wall" && "$build/qscfg" new PipeCodes=yes >/dev/null) || { echo "qscfg failed"; exit 1; }
T -f /dev/null new-session -d -s caller1 -x 80 -y 25 "exec sleep 600"
T set-option -g escape-time 0 >/dev/null
caller_tty=$(T display-message -p -t caller1 '#{pane_tty}')

# ---- 1: the door's own terminal and qsmon agree ------------------------------
T new-session -d -s door -x 80 -y 25 \
  "cd $work/wall && $env_of_door FOSSIL_COM1=$caller_tty $build/quipstack /1 /38400 /N1 Own Screen 2>$work/door1.err; sleep 60"
shows door "Yes" 50 || fault "the door with a terminal did not ask its question"
T new-session -d -s mon1 -x 80 -y 25 "$env_of_door $build/qsmon 1; sleep 60"
shows mon1 "Yes" || fault "qsmon did not show the door's screen"
same=0
for _ in $(seq 10); do
  T capture-pane -t door -p -e >"$work/door.screen"
  T capture-pane -t mon1 -p -e >"$work/mon.screen"
  if cmp -s "$work/door.screen" "$work/mon.screen"; then same=1; break; fi
  sleep 0.2  # the time on the status bar may have moved between the two
done
[[ $same == 1 ]] || { fault "qsmon's picture differs from the door's own terminal:"; diff "$work/door.screen" "$work/mon.screen" | head -10; }
grep -q $'\e\[' "$work/mon.screen" || fault "qsmon's capture holds no colours"
T send-keys -t mon1 C-]
shows mon1 "detached from node 1" || fault "Ctrl-] did not detach"
T send-keys -t caller1 n
T kill-session -t mon1

# ---- 2: a door the way a BBS runs it -----------------------------------------
T new-session -d -s caller -x 80 -y 25 \
  "cd $work/wall && exec $env_of_door FOSSIL_COM1=stdio FOSSIL_TERMINAL=utf8 $build/quipstack /1 /38400 /N3 Bbs Caller 2>$work/door3.err"
shows caller "Yes" 50 || fault "the BBS-style door did not ask its question"
T new-session -d -s list -x 100 -y 10 "$env_of_door $build/qsmon; sleep 60"
shows list "Bbs Caller" || fault "qsmon did not list the door: $(T capture-pane -t list -p)"
T send-keys -t caller y
T new-session -d -s mon -x 80 -y 25 "exec $env_of_door $build/qsmon 3"
shows mon "one-liner" || fault "qsmon did not attach"
T send-keys -t mon M-c
shows caller "Chat mode" || fault "Alt-C in qsmon did not start a chat the caller sees"
T capture-pane -t caller -p | grep -q '^Chat mode entered: *$' ||
  fault "the chat's banner shares its row: $(T capture-pane -t caller -p | grep 'Chat mode')"
shows mon "[CHATTING]" || fault "the status bar in qsmon does not say CHATTING"
T send-keys -t mon -l "sysop here"
shows caller "sysop here" || fault "the sysop's typing did not reach the caller"
T send-keys -t caller -l "caller here"
shows mon "caller here" || fault "the caller's typing did not reach qsmon"

# A second console, watching; then the first is stopped and the caller types on.
T new-session -d -s watch -x 80 -y 25 "$env_of_door $build/qsmon --watch 3; sleep 60"
shows watch "caller here" || fault "a second console did not show the screen"
mon_pid=$(T display-message -p -t mon '#{pane_pid}')
kill -STOP "$mon_pid"
words=""
for i in $(seq 60); do words+="w$i "; done
T send-keys -t caller -l "$words"
shows caller "w60" || fault "with a console stopped the caller's echo was held up"
shows watch "w60" || fault "the watching console did not follow"
kill -CONT "$mon_pid"
sleep 0.5
T send-keys -t watch Escape  # a watcher's keys go nowhere
if T has-session -t mon 2>/dev/null && T capture-pane -t mon -p | grep -q "closed the connection"; then
  T kill-session -t mon  # dropped while stopped: fine, attach anew
fi
T kill-session -t mon 2>/dev/null
T new-session -d -s mon -x 80 -y 25 "exec $env_of_door $build/qsmon 3"
shows mon "w60" 10 || fault "attaching again did not show the screen at once: $(T capture-pane -t mon -p)"
T send-keys -t mon Escape
shows caller "Chat mode exited" || fault "Esc in qsmon did not end the chat"
T capture-pane -t caller -p | grep -A1 '^Chat mode exited *$' | tail -1 | grep -q '^>' ||
  fault "the field was not drawn again below the chat: $(T capture-pane -t caller -p | grep -A1 'Chat mode exited')"
shows mon " left" || fault "the status bar did not show the time again after the chat"
minutes_left() { T capture-pane -t mon -p | tail -1 | grep -o '[0-9][0-9]:[0-9][0-9] left' | cut -c1-2; }
before=$(minutes_left)
T send-keys -t mon NPage
after=$before
for _ in $(seq 100); do  # until the bar shows the minute taken
  after=$(minutes_left)
  [[ -n "$before" && -n "$after" && $((10#$before - 10#$after)) -ge 1 ]] && break
  sleep 0.1
done
[[ -n "$before" && -n "$after" && $((10#$before - 10#$after)) -ge 1 ]] ||
  fault "PgDn did not take a minute: $before -> $after minutes left"
T send-keys -t mon C-]
sleep 0.3
T send-keys -t caller -l "stored after the chat"
shows caller ">stored after the chat" || fault "what the caller typed after the chat is not in the field"
T send-keys -t caller Enter
for _ in $(seq 100); do  # until the door has ended
  grep -q "call ended" "$work/door3.err" 2>/dev/null && break
  sleep 0.1
done
grep -q "stored after the chat" "$work/wall/quipstak.dat" || fault "the caller's line was not stored"
grep -q "call ended: a line added, exit code 0" "$work/door3.err" || fault "no end line on the door's standard error"
grep -q "node 3: call started" "$work/qs.log" || fault "no start line in QS_LOG"

echo "sysop console: $([[ $faults == 0 ]] && echo "all right" || echo "$faults faults")"
[[ $faults == 0 ]]
