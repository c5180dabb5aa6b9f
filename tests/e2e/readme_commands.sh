#!/usr/bin/env bash
# The sysop's commands of README.md and the sysop's guide, tried as written
# on a scratch directory, in the order a new sysop meets them. Each command
# is looked up in those pages first, so a page that changes a command fails
# here until this script tries the new one.
#
#   tests/e2e/readme_commands.sh path/to/build
#
# Exit 0 when every command works as the pages say, 1 otherwise.
set -euo pipefail
build=$(realpath "${1:?usage: $0 path/to/build}")
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
pages=("$source_dir/README.md" "$source_dir/docs/sysop-guide.md")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$build:$PATH"
cd "$work"

fail() {
  echo "readme: $*" >&2
  exit 1
}
# Runs a command that the pages show, as they show it.
run() {
  grep -qF -- "    $1" "${pages[@]}" || fail "neither README.md nor docs/sysop-guide.md shows: $1"
  echo "+ $1" >&2
  eval "$1" || fail "exit code $? from: $1"
}
wall_is() {
  local want
  want=$(printf "$1")
  [[ "$(cat quipstak.dat)" == "$want" ]] || { cat -A quipstak.dat >&2; fail "the wall is not as expected after: $2"; }
}

# ---- the configuration ---------------------------------------------------------
run 'qscfg new'
run 'qscfg new'  # again: kept, and no failure for a set -e script
run 'qscfg set Title="The Quipstack wall" LineCount=12 PipeCodes=yes'
run 'qscfg show' >show.txt
grep -q 'Title          "The Quipstack wall"' show.txt || fail "qscfg show does not show the title"
run 'qscfg check'
if qscfg set LineCount=0 2>/dev/null; then fail "LineCount=0 was taken"; fi

# ---- a call through the README's script for a native door ------------------------
cp "$build/quipstack" .
sed -n '/^    #!\/bin\/sh$/,/exec \.\/quipstack/p' <(cat "${pages[@]}") | sed 's/^    //' |
  sed "s|^cd /bbs/doors/quipstack\$|cd '$work'|" >quipstack.sh
grep -q '"\$3"$' quipstack.sh || fail "the guide's script does not quote the name"
# The caller's line is the script's standard input; at its end the caller
# has hung up, and the door ends with exit code 0.
sh quipstack.sh 2 30 "jane caller" </dev/null >line.txt 2>err.txt || fail "the door's script ended with $?"
[[ $(grep -c '^Blank!' quipstak.dat) == 11 ]] || fail "the fresh wall does not hold LineCount - 1 Blank! lines"
grep -q '^Quipstack by the Quipstack developers' quipstak.dat || fail "the fresh wall has no seed line"

# ---- keeping the wall ----------------------------------------------------------------
run 'qswall list' >list.txt
[[ $(wc -l <list.txt) == 12 ]] || fail "qswall list does not show the 12 lines"
run 'qswall clear-seed'
wall_is '' 'qswall clear-seed'
run 'qswall add "Welcome to the wall, |14callers|07!"'
printf 'From the old board\r\nBlank!\r\nAnother old line\r\n' >old-wall.dat
run 'qswall import --append old-wall.dat'
run 'qswall edit 1 "Welcome back, callers!"'
run 'qswall remove 2'
run 'qswall remove --text "Blank!"'
wall_is 'Welcome back, callers!\r\nAnother old line\r' 'the README commands'
run 'qswall export --html wall.html --json wall.json'
grep -q '<span class="f13 b0">Welcome back, callers!</span>' wall.html || fail "wall.html lacks the first line"
grep -q '"shown": "Another old line"' wall.json || fail "wall.json lacks the second line"
[[ ! -e wall.html.tmp && ! -e wall.json.tmp ]] || fail "a temporary file stayed"
echo "readme: all commands work as written"
