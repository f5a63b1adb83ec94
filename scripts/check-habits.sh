#!/usr/bin/env bash
# The habit check: fails (exit 1) on code that brings back what the tree has
# done away with, printing file:line and the line.
#  - A local value of pi (`constexpr double kPi = 3.14...`, `#define PI ...`,
#    a literal 3.14159...): std::numbers::pi is the one value.
#  - A raw `delete` in library code (every folder but tests/, bench/, fuzz/
#    and tools/): memory is owned by std::unique_ptr or by values. The
#    platform handles that need one, and the deletes written before this
#    check that are still to be replaced, are listed (file and line text) in
#    scripts/raw-delete-allow.txt; a new one fails.
#  - A way out of the process around the one road to outside resources
#    (util/HxRoad.h, util/HxRoadProgram.h) in library code: a process started
#    (posix_spawn, exec*, fork, popen, system), a file opened for writing
#    (fopen with "w", "a" or "+", open/openat with O_WRONLY, O_RDWR or O_CREAT,
#    creat, std::ofstream, std::fstream), a file read by std::ifstream, a
#    rename (::rename, std::rename, std::filesystem::rename: the road's
#    HxRoadRenameName renames beneath held folders), a libcurl easy handle, or the
#    libcurl client used around the road's fetch entry
#    (util/net/HxRoadFetch.h): its header included, a session made, or the
#    download options read to make one (HxInetOptionsFromSettings,
#    HxInetSessionOptions, HxApplyInternetSession). The road's own files are
#    not listed (util/HxRoad*.cpp, util/HxOsFile.cpp: the file class's system
#    calls, platform/fs/: the safe save, platform/inet/InetSession.*: the one
#    libcurl client, util/net/HxRoadFetch.*: the fetch entry); the writers
#    and readers that were there before this check, each of the system's own
#    files with no name from outside in them, and the settings readers the
#    fetch entry stands on, are listed in scripts/road-allow.txt; a new one
#    fails: go through the road (or FsSafeSave) instead. A row of that list
#    whose line is no longer in its file fails too: the list only shrinks.
#  - A function of more than 150 lines in library code (every folder but
#    tests/, bench/, fuzz/ and scripts/), measured by scripts/long-functions.py
#    (Universal Ctags): split it where its steps split.
#
#   scripts/check-habits.sh [ROOT]     (ROOT: the top of the tree; default: this repository)
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root" ] || { echo "check-habits: no folder $root" >&2; exit 2; }
cd "$root"

allow=scripts/raw-delete-allow.txt
road_allow=scripts/road-allow.txt

code_folders=()
DELETE_FREE=()
for d in */; do
  d=${d%/}
  case "$d" in build* | samples | cmake | doc-build) continue ;; esac
  code_folders+=("$d")
  case "$d" in tests | bench | fuzz | tools | scripts) ;; *) DELETE_FREE+=("$d") ;; esac
done

status=0
report() { echo "$1"; status=1; }

# Pi: definitions of a pi-like name, and the literal itself (comments aside).
pi_name='^[[:space:]]*((static|inline|constexpr|const)[[:space:]]+)*(long[[:space:]]+)?(double|float)[[:space:]]+(k_?)?[pP][iI][[:space:]]*[={]'
pi_define='^[[:space:]]*#[[:space:]]*define[[:space:]]+(k_?)?[pP][iI][[:space:]]'
pi_literal='3\.14159265'
while IFS= read -r hit; do
  text=${hit#*:*:}
  code=${text%%//*}
  if grep -qE "$pi_name|$pi_define" <<<"$text" || grep -qE "$pi_literal" <<<"$code"; then
    report "$hit  (use std::numbers::pi)"
  fi
done < <(grep -rnH -E "$pi_name|$pi_define|$pi_literal" --include='*.h' --include='*.hpp' \
           --include='*.cpp' --include='*.c' --include='*.cc' "${code_folders[@]}" 2>/dev/null || true)

# The rows of an allow list (file|trimmed line text) as keys of the named array.
load_allow() {
  local -n into=$2
  [ -f "$1" ] || return 0
  while IFS= read -r row; do
    [[ -z "$row" || "$row" == \#* ]] && continue
    into["$row"]=1
  done <"$1"
}

# Raw delete.
declare -A allowed=()
load_allow "$allow" allowed
present=()
for d in "${DELETE_FREE[@]}"; do [ -d "$d" ] && present+=("$d"); done
if [ ${#present[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    text=${rest#*:}
    code=${text%%//*}
    grep -qE '(^|[^_[:alnum:]])delete([[:space:]]*\[\])?[[:space:]]+[^;]' <<<"$code" || continue
    trimmed=$(sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//' <<<"$text")
    [ -n "${allowed["$file|$trimmed"]+x}" ] && continue
    report "$hit  (own it with std::unique_ptr; a platform handle goes into $allow)"
  done < <(grep -rnH -E '(^|[^_[:alnum:]])delete([[:space:]]*\[\])?[[:space:]]' --include='*.h' \
             --include='*.hpp' --include='*.cpp' "${present[@]}" 2>/dev/null || true)
fi

# The road.
declare -A road_allowed=()
load_allow "$road_allow" road_allowed
road_folders=()
for d in "${DELETE_FREE[@]}"; do [ -d "$d" ] && road_folders+=("$d"); done
road='posix_spawnp?[[:space:]]*\(|(^|[^_[:alnum:]])exec(l|lp|le|v|vp|vpe)[[:space:]]*\(|(^|[^_[:alnum:]])(fork|vfork|popen|system)[[:space:]]*\(|curl_easy_init[[:space:]]*\(|fopen[[:space:]]*\([^;]*"[^"]*[wa+][^"]*"|(^|[^_[:alnum:]])(open|openat)[[:space:]]*\([^;]*O_(WRONLY|RDWR|CREAT)|(^|[^_[:alnum:]])creat[[:space:]]*\(|std::ofstream|std::fstream|(^|[^_[:alnum:]:])ofstream[[:space:]]|std::ifstream|(^|[^_[:alnum:]:])ifstream[[:space:]]|(::|std::)rename[[:space:]]*\(|(^|[^_[:alnum:]:.>])rename[[:space:]]*\([^;)]*,|(filesystem|fs)::rename[[:space:]]*\(|platform/inet/InetSession\.h|(^|[^_[:alnum:]:])InetSession[[:space:]]*[({]|(^|[^_[:alnum:]:])InetSession[[:space:]]+[_[:alnum:]]+[[:space:]]*[({;]|<InetSession>|(^|[^_[:alnum:]])(HxInetOptionsFromSettings|HxInetSessionOptions|HxApplyInternetSession)[[:space:]]*\('
if [ ${#road_folders[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    file=${hit%%:*}
    case "$file" in
      util/HxRoad*.cpp | util/HxOsFile.cpp | platform/fs/* | platform/inet/InetSession.* | util/net/HxRoadFetch.*) continue ;;
    esac
    rest=${hit#*:}
    text=${rest#*:}
    code=${text%%//*}
    grep -qE "$road" <<<"$code" || continue
    trimmed=$(sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//' <<<"$text")
    [ -n "${road_allowed["$file|$trimmed"]+x}" ] && continue
    report "$hit  (go through the road: util/HxRoad.h, util/HxRoadProgram.h, util/net/HxRoadFetch.h; see $road_allow)"
  done < <(grep -rnH -E "$road" --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' --include='*.cc' \
             "${road_folders[@]}" 2>/dev/null || true)
fi

# A row of the road's allow list whose line is gone: the list only shrinks,
# so a writer that moved onto the road takes its row with it.
if [ -f "$road_allow" ]; then
  while IFS= read -r row; do
    [[ -z "$row" || "$row" == \#* ]] && continue
    file=${row%%|*}
    text=${row#*|}
    if [ ! -f "$file" ] || ! sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//' "$file" | grep -xF -- "$text" >/dev/null; then
      report "$road_allow: $row  (no such line any more: remove the row)"
    fi
  done <"$road_allow"
fi

# Long functions.
if command -v ctags >/dev/null; then
  while IFS= read -r hit; do
    [ -n "$hit" ] && report "$hit  (a function over 150 lines: split it where its steps split)"
  done < <(python3 "$(dirname "$0")/long-functions.py" --root "$root" --over 150)
else
  report "check-habits: Universal Ctags (ctags) is needed for the long-function check: scripts/install-deps.sh"
fi

exit $status
