#!/usr/bin/env bash
# The road check: fails (exit 1) on a new way out of the process that goes
# around the one road to outside resources (util/HxRoad.h,
# util/HxRoadProgram.h), printing file:line and the line. It lists, in library
# code (every folder but tests/, bench/, fuzz/, tools/ and scripts/):
#  - a process started: posix_spawn, exec*, fork, popen, system;
#  - a file opened for writing: fopen with "w", "a" or "+", open/openat with
#    O_WRONLY, O_RDWR or O_CREAT, creat, std::ofstream and std::fstream;
#  - a libcurl easy handle (curl_easy_init).
# The road's own files are not listed: util/HxRoad*.cpp, util/HxOsFile.cpp
# (the file class's system calls), platform/fs/ (the safe save) and
# platform/inet/InetSession.cpp (the one libcurl client). The writers that
# were there before this check, each a saver of the system's own files or a
# file the road already resolved, are listed (file and line text) in
# scripts/road-allow.txt; a new one fails: write through the road (or
# FsSafeSave) instead, and never add a line for new code.
#
#   scripts/check-road.sh [ROOT]          (ROOT: the top of the tree; default: this repository)
#   scripts/check-road.sh --list [ROOT]   prints every hit as an allow-list row
set -euo pipefail

list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root" ] || { echo "check-road: no folder $root" >&2; exit 2; }
cd "$root"

allow=scripts/road-allow.txt

folders=()
for d in */; do
  d=${d%/}
  case "$d" in build* | samples | cmake | doc-build | tests | bench | fuzz | tools | scripts) continue ;; esac
  folders+=("$d")
done

road_file() {
  case "$1" in
    util/HxRoad*.cpp | util/HxOsFile.cpp | platform/fs/* | platform/inet/InetSession.cpp) return 0 ;;
  esac
  return 1
}

pattern='posix_spawnp?[[:space:]]*\(|(^|[^_[:alnum:]])exec(l|lp|le|v|vp|vpe)[[:space:]]*\(|(^|[^_[:alnum:]])(fork|vfork|popen|system)[[:space:]]*\(|curl_easy_init[[:space:]]*\(|fopen[[:space:]]*\([^;]*"[^"]*[wa+][^"]*"|(^|[^_[:alnum:]])(open|openat)[[:space:]]*\([^;]*O_(WRONLY|RDWR|CREAT)|(^|[^_[:alnum:]])creat[[:space:]]*\(|std::ofstream|std::fstream|(^|[^_[:alnum:]:])ofstream[[:space:]]'

declare -A allowed=()
if [ -f "$allow" ]; then
  while IFS= read -r row; do
    [[ -z "$row" || "$row" == \#* ]] && continue
    allowed["$row"]=1
  done <"$allow"
fi

status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  text=${rest#*:}
  code=${text%%//*}
  grep -qE "$pattern" <<<"$code" || continue
  road_file "$file" && continue
  trimmed=$(sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//' <<<"$text")
  if [ $list -eq 1 ]; then
    echo "$file|$trimmed"
    continue
  fi
  [ -n "${allowed["$file|$trimmed"]+x}" ] && continue
  echo "$hit  (go through the road: util/HxRoad.h, util/HxRoadProgram.h; see $allow)"
  status=1
done < <(grep -rnH -E "$pattern" --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
           --include='*.cc' "${folders[@]}" 2>/dev/null || true)

exit $status
