#!/usr/bin/env bash
# The wall's web page as a browser shows it: qswall exports a wall with pipe
# codes, box characters and lines that look like markup, headless Chromium
# draws the page and dumps its DOM, and page_check.py looks at both.
#
#   tests/e2e/wall_page.sh path/to/qswall path/to/qscfg
#
# Exit 0 when all is right, 1 on a difference, 77 when chromium or python3
# is missing.
set -u
qswall=${1:?usage: $0 path/to/qswall path/to/qscfg}
qscfg=${2:?usage: $0 path/to/qswall path/to/qscfg}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
qswall=$(realpath "$qswall") qscfg=$(realpath "$qscfg")
browser=$(command -v chromium || command -v chromium-browser) || { echo "chromium is missing"; exit 77; }
command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "wall_page: $*"; failed=1; }

browse() {  # browse PAGE ARGS...: Chromium on a page of ours, nothing else
  local page=$1
  shift
  local sandbox=()
  ((EUID == 0)) && sandbox=(--no-sandbox)
  timeout 60 "$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile-$RANDOM" "${sandbox[@]}" \
    "$@" "file://$work/$page" 2>>"$work/browser.log"
}

# ---- a wall of pipe-coded lines ----------------------------------------------
mkdir pipes && cd pipes || exit 1
"$qscfg" new PipeCodes=yes Title='Our <wall> & "friends"' >/dev/null || fail "qscfg new"
{
  printf '|12Light red <script>alert(1)</script>\r\n'
  printf '|10Green & "quoted" <b>not bold</b>\r\n'
  printf '|14\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n'
  printf '|11\xba caf\x82 \xb0\xb1\xb2\xdb \xba\r\n'
  printf "|09<img src=x onerror=alert(2)> &amp; '\r\n"
} >quipstak.dat
"$qswall" export --html ../pipes.html --json ../pipes.json >/dev/null || fail "qswall export"
cd .. || exit 1
for markup in '<script' '<b>' '<img' '<wall>'; do
  grep -qF -- "$markup" pipes.html && fail "pipes.html holds $markup"
  grep -qF -- "$markup" pipes.json && fail "pipes.json holds $markup"
done
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["lines"]) == 5, d' pipes.json ||
  fail "pipes.json is not the wall as JSON"

browse pipes.html --dump-dom >pipes.dom || fail "chromium --dump-dom"
python3 "$here/page_check.py" dom pipes.dom '<script>alert(1)</script>' '& "quoted" <b>not bold</b>' \
  '╔══════════╗' '║ café ░▒▓█ ║' "<img src=x onerror=alert(2)> &amp; '" || fail "the DOM"
grep -qF '<title>Our &lt;wall&gt; &amp; "friends"</title>' pipes.dom || fail "the title is not text"

browse pipes.html --screenshot="$work/pipes.png" --window-size=900,400 >/dev/null || fail "chromium --screenshot"
cat >pipes-checks.json <<'JSON'
[
  {"what": "the line after |12", "colour": "#ff5555", "at_least": 40},
  {"what": "the line after |10", "colour": "#55ff55", "at_least": 40},
  {"what": "the box line after |14, drawn as one double line", "colour": "#ffff55", "at_least": 40,
   "longest_run_at_least": 60},
  {"what": "the shades and block after |11", "colour": "#55ffff", "at_least": 150},
  {"what": "the line after |09", "colour": "#5555ff", "at_least": 40},
  {"what": "the starting colour 13, which every line's first code replaces", "colour": "#ff55ff", "none": true}
]
JSON
python3 "$here/page_check.py" png pipes.png pipes-checks.json || fail "the screenshot of pipes.html"

# ---- a wall of plain lines in LineColour: yellow on blue ------------------------
mkdir plain && cd plain || exit 1
"$qscfg" new LineColour=0x1E CentreLines=yes >/dev/null || fail "qscfg new"
printf '|04Codes gone\r\n\xdb\xdb\xdb\xdb\xdb\xdb\r\n' >quipstak.dat
"$qswall" export --html ../plain.html >/dev/null || fail "qswall export"
cd .. || exit 1
browse plain.html --screenshot="$work/plain.png" --window-size=900,300 >/dev/null || fail "chromium --screenshot"
cat >plain-checks.json <<'JSON'
[
  {"what": "the blue background of plain lines", "colour": "#0000aa", "at_least": 400},
  {"what": "the full blocks in yellow", "colour": "#ffff55", "at_least": 600, "longest_run_at_least": 20},
  {"what": "the removed code's red", "colour": "#aa0000", "none": true}
]
JSON
python3 "$here/page_check.py" png plain.png plain-checks.json || fail "the screenshot of plain.html"

if [[ -n "${QS_KEEP_SCREENSHOTS:-}" ]]; then cp pipes.png plain.png "$QS_KEEP_SCREENSHOTS"/; fi
((failed)) && { tail -n 5 browser.log; exit 1; }
echo "wall_page: all right"
exit 0
