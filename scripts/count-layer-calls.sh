#!/bin/sh
# Counts the vector-layer (KvtLayer) methods the painter calls and where it
# includes layer/ headers. Usage: scripts/count-layer-calls.sh BUILD_DIR [FOLDER]
# BUILD_DIR holds compile_commands.json (configure with
# -DCMAKE_EXPORT_COMPILE_COMMANDS=ON); FOLDER defaults to render.
# Prints every (file, method) pair, then the totals. Calls on a KvtLayer
# object count whatever class declares the method (KvtBase, CoordInfo too).
set -eu
build=${1:?build folder with compile_commands.json}
folder=${2:-render}
root=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json" >&2; exit 2; }
command -v clang-query >/dev/null || { echo "clang-query is not installed (scripts/install-deps.sh)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/q" <<Q
set bind-root false
set output dump
enable output diag
match callExpr(isExpansionInFileMatching("$root/$folder/"), anyOf(callee(cxxMethodDecl(ofClass(hasName("::KvtLayer")))), cxxMemberCallExpr(on(ignoringImpCasts(expr(anyOf(hasType(cxxRecordDecl(hasName("::KvtLayer"))), hasType(pointsTo(cxxRecordDecl(hasName("::KvtLayer")))))))))), callee(cxxMethodDecl().bind("m"))).bind("c")
Q
find "$root/$folder" -name '*.cpp' | sort >"$tmp/files"
xargs -P "${JOBS:-5}" -n 4 clang-query -p "$build" -f "$tmp/q" <"$tmp/files" 2>"$tmp/errors" |
  awk -v root="$root/" '
    /"c" binds here/ { f = $1; sub(/:[0-9]+:[0-9]+:$/, "", f); sub(root, "", f) }
    /^CXXMethodDecl/ { for (i = 1; i <= NF; i++) if ($i ~ /^(used|referenced)$/) { print f "\t" $(i + 1); break } }
  ' | sort -u >"$tmp/pairs"
cat "$tmp/pairs"
# A file that does not parse would hide its calls: say so and fail.
if grep -q 'error:' "$tmp/errors"; then
  grep 'error:' "$tmp/errors" | head -20 >&2
  echo "count-layer-calls: some files did not parse; the counts are incomplete" >&2
  exit 1
fi
printf 'distinct KvtLayer methods called from %s/: %s\n' "$folder" "$(cut -f2 "$tmp/pairs" | sort -u | wc -l)"
printf 'files of %s/ calling them: %s\n' "$folder" "$(cut -f1 "$tmp/pairs" | sort -u | wc -l)"
printf 'files of %s/ including layer/: %s\n' "$folder" \
  "$(grep -rlE '#include "layer/' "$root/$folder" --include='*.cpp' --include='*.h' | wc -l)"
