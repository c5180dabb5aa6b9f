#!/usr/bin/env bash
# The sysop's terminal as a sysop meets it, in tmux: qskeys draws every
# CP437 glyph and PC colour and shows the BIOS pair of each key; this script
# reads the pane back (capture-pane -e) and checks both.
#
#   tests/e2e/sysop_terminal.sh path/to/qskeys
#
# Exit 0 when all is right, 1 on a difference, 77 when tmux or python3 is
# missing.
set -u
qskeys=${1:?usage: $0 path/to/qskeys}
command -v tmux >/dev/null || { echo "tmux is missing"; exit 77; }
command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }

sock="qs-e2e-$$"
session=keys
work=$(mktemp -d)
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

tmux -L "$sock" -f /dev/null new-session -d -s "$session" -x 100 -y 45 \
  "env LANG=C.UTF-8 TERM=tmux-256color '$qskeys'; echo qskeys-ended; sleep 30"
tmux -L "$sock" set-option -t "$session" escape-time 0 >/dev/null

# Wait for the chart.
for _ in $(seq 100); do
  tmux -L "$sock" capture-pane -t "$session" -p | grep -q "Esc twice ends" && break
  sleep 0.1
done

keys=(M-c M-g M-j M-l PPage NPage Up Down Left Right Home End C-Home F1 a Enter Escape é)
for k in "${keys[@]}"; do
  tmux -L "$sock" send-keys -t "$session" "$k"
  sleep 0.1
done
# Until the last key (é, character 130) is in the list.
for _ in $(seq 100); do
  tmux -L "$sock" capture-pane -t "$session" -p | grep -qE "character +130 " && break
  sleep 0.1
done
tmux -L "$sock" capture-pane -t "$session" -p -e >"$work/screen"
# Esc twice ends qskeys; the final screen stays on the terminal.
tmux -L "$sock" send-keys -t "$session" Escape
sleep 0.1
tmux -L "$sock" send-keys -t "$session" Escape
for _ in $(seq 100); do
  tmux -L "$sock" capture-pane -t "$session" -p | grep -q "qskeys-ended" && break
  sleep 0.1
done
tmux -L "$sock" capture-pane -t "$session" -p >"$work/after"

python3 - "$work/screen" "$work/after" <<'EOF'
import re, sys

screen = open(sys.argv[1], encoding="utf-8").read().split("\n")
after = open(sys.argv[2], encoding="utf-8").read()
faults = []

# The glyphs of the control codes and of 7Fh; Python's cp437 codec has the
# rest.
controls = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
def glyph(b):
    if b < 32: return controls[b]
    if b == 0x7F: return "⌂"
    if b == 0xFF: return "\u00a0"
    return bytes([b]).decode("cp437")

# One row of capture-pane -e output as cells of (char, fg, bg, blink).
def cells(line):
    fg, bg, bold, blink = 7, 0, False, False
    out = []
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        m = re.fullmatch(r"\x1b\[([0-9;]*)m", part)
        if not m:
            for ch in part:
                out.append((ch, fg + (8 if bold and fg < 8 else 0), bg, blink))
            continue
        codes = [int(c) if c else 0 for c in m.group(1).split(";")]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0: fg, bg, bold, blink = 7, 0, False, False
            elif c == 1: bold = True
            elif c == 22: bold = False
            elif c == 5: blink = True
            elif c == 25: blink = False
            elif 30 <= c <= 37: fg = c - 30
            elif 90 <= c <= 97: fg = c - 90 + 8
            elif c == 39: fg = 7
            elif 40 <= c <= 47: bg = c - 40
            elif 100 <= c <= 107: bg = c - 100 + 8
            elif c == 49: bg = 0
            elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                if c == 38: fg = codes[i + 2]
                else: bg = codes[i + 2]
                i += 2
            i += 1
        continue
    return out

grid = [cells(l) for l in screen]
ansi_of_pc = [0, 4, 2, 6, 1, 5, 3, 7]

for b in range(256):
    row, col = 2 + b // 32, 4 + 2 * (b % 32)
    got = grid[row][col][0] if col < len(grid[row]) else "(none)"
    want = glyph(b)
    if got != want and not (want in " \u00a0" and got in " \u00a0"):
        faults.append(f"glyph {b:02X}h: shown {got!r}, video buffer holds {want!r}")

for bg in range(8):
    for fg in range(16):
        cell = grid[11 + bg][4 + 3 * fg]
        want_fg = ansi_of_pc[fg & 7] + (fg & 8)
        want_bg = ansi_of_pc[bg]
        if (cell[1], cell[2]) != (want_fg, want_bg):
            faults.append(f"attribute {bg << 4 | fg:02X}h: shown fg {cell[1]} bg {cell[2]}, want fg {want_fg} bg {want_bg}")
blink = grid[19][4]
if not blink[3] or (blink[1], blink[2]) != (ansi_of_pc[6] + 8, 0):
    faults.append(f"attribute 8Eh: shown {blink}")

plain = [re.sub(r"\x1b\[[0-9;]*m", "", l) for l in screen]
log = [re.findall(r"character +(\d+) .*scan code +(\d+)", l) for l in plain[21:]]
log = [(int(m[0][0]), int(m[0][1])) for m in log if m]
want = [(0, 46), (0, 34), (0, 36), (0, 38), (0, 73), (0, 81), (0, 72), (0, 80), (0, 75), (0, 77),
        (0, 71), (0, 79), (0, 119), (0, 59), (97, 30), (13, 28), (27, 1), (0x82, 0)]
if log != want:
    faults.append(f"keys: got {log}, want {want}")

if "qskeys-ended" not in after or "Esc twice ends" not in after:
    faults.append("the final screen did not stay visible after qskeys ended")

for f in faults: print(f)
print("sysop terminal: " + ("%d faults" % len(faults) if faults else "all right"))
sys.exit(1 if faults else 0)
EOF
