#!/usr/bin/env bash
# What includes what among the rooms of the tree, from the #include lines:
# one line per pair of rooms, "room -> room  count", with each include that
# makes it under -v. A room is a folder of app/, kit/, door/, platform/ or
# tools/ (a machine's own posix/ or windows/ subfolder counts as its room);
# the files at the top of one of those are its top, "door (top)" for
# example. docs/layout.md says which pairs the layout allows and why.
#   scripts/room-includes.sh [-v]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' \
    app kit door platform tools |
  sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1 \2/' |
  awk -v verbose="${1:-}" '
    function room(path,   n, part) {
      n = split(path, part, "/")
      if (part[1] !~ /^(app|kit|door|platform|tools)$/) return ""
      return n > 2 ? part[1] "/" part[2] : part[1] " (top)"
    }
    {
      from = room($1); to = room($2)
      if (to == "" || from == to) next
      key = sprintf("%-18s -> %-18s", from, to)
      count[key]++
      files[key] = files[key] sprintf("\n      %s -> %s", $1, $2)
    }
    END {
      for (key in count) print key, count[key] (verbose == "-v" ? files[key] : "")
    }' |
  LC_ALL=C sort
