#!/usr/bin/env bash
# The floor check: every library stands on a floor, and a library includes
# and links only libraries on its own floor or lower ones. Fails (exit 1) on
# an include that goes up, printing file:line and the include, and on a
# folder's CMakeLists.txt that names a library of a higher floor.
#
#   scripts/check-floors.sh [ROOT]     (ROOT: the top of the tree; default: this repository)
#
# tests/ and bench/ may include anything and are not checked. A file belongs
# to the longest floor folder its path starts with (style/x is
# style's, render/x is render's, platform/gdi/x is platform's).
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root" ] || { echo "check-floors: no folder $root" >&2; exit 2; }
cd "$root"

# The floors, lowest first; folders on one line share a floor.
floors='
platform
util
util/net util/gdi
geom
coord
doc
style
db
image
pdf
layer
draw
net web shape wide print elev
project
render
render/sym
server
'

# Top folders that hold libraries, as they exist in this tree.
tops=()
for f in $floors; do
  t=${f%%/*}
  [ -d "$t" ] || continue
  case " ${tops[*]-} " in *" $t "*) ;; *) tops+=("$t") ;; esac
done
[ ${#tops[@]} -gt 0 ] || { echo "check-floors: no library folder under $root" >&2; exit 2; }

# One awk program for both checks. Input lines:
#   F <floor> <folder>...          the table
#   I <file>:<line>:<text>         an include line of a library source
#   C <file>:<line>:<text>         a line of a folder's CMakeLists.txt
{
  level=0
  while IFS= read -r row; do
    [ -n "$row" ] || continue
    echo "F $level $row"
    level=$((level + 1))
  done <<<"$floors"
  grep -rnH -E --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
       '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${tops[@]}" | sed 's/^/I /' || true
  find "${tops[@]}" -name CMakeLists.txt -print0 | sort -z |
    xargs -0 -r grep -nH '' | sed 's/^/C /' || true
} | awk '
function folder_of(path,    best, f) {
  best = ""
  for (f in level)
    if ((path == f || index(path, f "/") == 1) && length(f) > length(best)) best = f
  return best
}
function split_loc(s, parts,    a, b) {
  a = index(s, ":"); parts["file"] = substr(s, 1, a - 1); s = substr(s, a + 1)
  b = index(s, ":"); parts["line"] = substr(s, 1, b - 1); parts["text"] = substr(s, b + 1)
}
$1 == "F" { for (i = 3; i <= NF; ++i) level[$i] = $2 + 0; next }
$1 == "I" {
  split_loc(substr($0, 3), p)
  from = folder_of(p["file"])
  inc = p["text"]; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
  to = folder_of(inc)
  if (from == "" || to == "") next
  if (level[to] > level[from]) {
    printf "%s:%s: %s (%s) includes %s, a higher floor\n", p["file"], p["line"], p["text"], from, to
    bad = 1
  }
  next
}
$1 == "C" {
  split_loc(substr($0, 3), p)
  dir = p["file"]; sub(/\/?CMakeLists\.txt$/, "", dir)
  lines[++nlines] = dir SUBSEP p["line"] SUBSEP p["text"]
  t = p["text"]
  if (match(t, /kvt_library\([A-Za-z0-9_]+/)) {
    name = substr(t, RSTART + 12, RLENGTH - 12)
    target["kvt_" name] = dir
  }
  next
}
END {
  for (n = 1; n <= nlines; ++n) {
    split(lines[n], q, SUBSEP)
    dir = q[1]; from = folder_of(dir)
    if (from == "") continue
    t = q[3]
    while (match(t, /kvt_[A-Za-z0-9_]+/)) {
      dep = substr(t, RSTART, RLENGTH); t = substr(t, RSTART + RLENGTH)
      if (!(dep in target)) continue
      to = folder_of(target[dep])
      if (to != "" && level[to] > level[from]) {
        printf "%s/CMakeLists.txt:%s: %s (%s) links %s of %s, a higher floor\n", dir, q[2], q[3], from, dep, to
        bad = 1
      }
    }
  }
  exit bad ? 1 : 0
}'
