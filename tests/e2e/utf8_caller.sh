#!/usr/bin/env bash
# A caller with Debian's telnet in a UTF-8 tmux pane calls the door, which
# waits on listen:<port> with FOSSIL_TERMINAL=auto. The pane is read back
# with capture-pane: the header's box characters, the wall, the field's
# dots, and at the end the credit on the top row.
#
#   tests/e2e/utf8_caller.sh path/to/quipstack door-directory port
#
# The directory holds quipstak.cfg, quipstak.dat and a qsheader.ans with a
# box. Exit 0 when all is right, 1 on a difference, 77 when tmux or telnet
# is missing.
set -u
door=${1:?usage: $0 door directory port}
dir=${2:?usage: $0 door directory port}
port=${3:?usage: $0 door directory port}
command -v tmux >/dev/null || { echo "tmux is missing"; exit 77; }
command -v telnet >/dev/null || { echo "telnet is missing"; exit 77; }

sock="qs-utf8-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; }
trap cleanup EXIT
fail() { echo "utf8_caller: $*"; echo "--- the caller's pane:"; cat "$dir/pane"; echo "--- the door said:"; cat "$dir/door.err"; exit 1; }

tmux -L "$sock" -f /dev/null new-session -d -s door -x 100 -y 30 \
  "cd '$dir' && env FOSSIL_TERMINAL=auto FOSSIL_COM1=listen:$port '$door' /1 /38400 Tel Caller 2>door.err; sleep 30"
# The caller dials until the door listens.
tmux -L "$sock" -f /dev/null -u new-session -d -s caller -x 80 -y 24 \
  "env LANG=C.UTF-8 sh -c 'for i in \$(seq 50); do telnet 127.0.0.1 $port && break; sleep 0.1; done'; sleep 30"

# Waits until the caller's pane shows the text; the pane is left in $dir/pane.
shows() {
  for _ in $(seq 100); do
    tmux -L "$sock" capture-pane -t caller -p >"$dir/pane"
    grep -qF -- "$1" "$dir/pane" && return 0
    sleep 0.1
  done
  return 1
}

shows "Yes" || fail "no question"
grep -qF "╔══════╗" "$dir/pane" || fail "no box characters"
grep -qF "║ Wall ║" "$dir/pane" || fail "no box sides"
grep -qF "Plain ╔═╗ box" "$dir/pane" || fail "the wall's own box characters are missing"
tmux -L "$sock" send-keys -t caller y
shows "∙∙∙∙∙∙∙∙∙∙" || fail "no dotted field"
tmux -L "$sock" send-keys -t caller "Via telnet" Enter
shows "Quipstack v1.1 written by" || fail "no credit"
head -n 1 "$dir/pane" | grep -q "^Quipstack v1.1 written by" || fail "the credit is not on the top row"
grep -q "taken for UTF-8" "$dir/door.err" || fail "the probe's decision is not logged"
exit 0
