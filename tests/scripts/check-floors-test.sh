#!/usr/bin/env bash
# Cases of the floor check on a tiny tree: each case adds one file to a clean
# tree and says whether the check must pass or fail (and on which file:line).
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-floors.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

clean_tree() {
  rm -rf "$tmp/t"
  mkdir -p "$tmp/t"/{platform/win,platform/gdi,util/net,geom,doc,style,db,layer,tests/doc}
  echo 'kvt_library(platform_win)' >"$tmp/t/platform/win/CMakeLists.txt"
  echo 'kvt_library(platform_gdi DEPS kvt_platform_win)' >"$tmp/t/platform/gdi/CMakeLists.txt"
  echo 'kvt_library(util DEPS kvt_platform_win)' >"$tmp/t/util/CMakeLists.txt"
  echo 'kvt_library(util_net DEPS kvt_util)' >"$tmp/t/util/net/CMakeLists.txt"
  echo 'kvt_library(doc DEPS kvt_util)' >"$tmp/t/doc/CMakeLists.txt"
  echo 'kvt_library(style DEPS kvt_doc)' >"$tmp/t/style/CMakeLists.txt"
  echo 'kvt_library(layer DEPS kvt_style kvt_doc)' >"$tmp/t/layer/CMakeLists.txt"
  printf '#include "platform/win/WinTypes.h"\n' >"$tmp/t/util/A.h"
  printf '#include <vector>\n#include "util/A.h"\n' >"$tmp/t/doc/B.h"
}

# path | content | expected exit code | text the report must hold ("" for none)
cases=(
  'doc/C.cpp|#include "util/A.h"|0|'
  'util/net/N.cpp|#include "util/A.h"|0|'
  'style/S.cpp|#include "doc/B.h"|0|'
  'layer/L.cpp|#include "style/S.h"|0|'
  'platform/gdi/G.cpp|#include "platform/win/WinTypes.h"|0|'
  'tests/doc/T.cpp|#include "layer/L.h"|0|'
  'doc/C.cpp|// first line\n#include "layer/L.h"|1|doc/C.cpp:2:'
  'doc/D.h|  #  include "style/S.h"|1|doc/D.h:1:'
  'util/U.cpp|#include "util/net/N.h"|1|util/U.cpp:1:'
  'platform/win/P.cpp|#include "util/A.h"|1|platform/win/P.cpp:1:'
  'geom/CMakeLists.txt|kvt_library(geom DEPS kvt_util kvt_layer)|1|geom/CMakeLists.txt:1:'
  'db/CMakeLists.txt|kvt_library(db\n  DEPS kvt_doc kvt_style)|0|'
  'geom/CMakeLists.txt|kvt_library(geom\n  DEPS kvt_util\n  kvt_style)|1|geom/CMakeLists.txt:3:'
)

failed=0 passed=0
for c in "${cases[@]}"; do
  IFS='|' read -r path content want text <<<"$c"
  clean_tree
  mkdir -p "$tmp/t/$(dirname "$path")"
  printf "$content\n" >"$tmp/t/$path"
  out=$("$check" "$tmp/t" 2>&1)
  rc=$?
  if [ "$rc" -ne "$want" ] || { [ -n "$text" ] && ! grep -qF "$text" <<<"$out"; }; then
    echo "FAIL: $path: exit $rc (want $want); report: $out"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
