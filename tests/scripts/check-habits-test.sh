#!/usr/bin/env bash
# Cases of the habit check on a tiny tree: each case adds one file to a clean
# tree and says whether the check must pass or fail (and on which file:line).
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-habits.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

clean_tree() {
  rm -rf "$tmp/t"
  mkdir -p "$tmp/t"/{scripts,render/paint,draw,layer,util,tests/render}
  printf 'draw/H.cpp|void Free(X* x) { delete x; }\n' >"$tmp/t/scripts/raw-delete-allow.txt"
  printf 'draw/A.cpp|std::ofstream out(log);\n' >"$tmp/t/scripts/road-allow.txt"
  printf '  std::ofstream out(log);\n' >"$tmp/t/draw/A.cpp"
  printf '#include <numbers>\ndouble Half() { return std::numbers::pi / 2; }\n' >"$tmp/t/render/paint/A.cpp"
}

# A function of n lines, its name's line and its closing brace counted.
function_of() {
  local body=""
  for ((i = 3; i < $1; ++i)); do body+='  ++n;\n'; done
  printf '%s' "int Long(int n) {\n${body}  return n;\n}"
}

# path | content | expected exit code | text the report must hold ("" for none)
cases=(
  'render/paint/P.cpp|constexpr double kPi = 3.14159265358979323846;|1|render/paint/P.cpp:1:'
  'layer/L.cpp|namespace {\nconst double PI = 3.1415926535;\n}|1|layer/L.cpp:2:'
  'layer/L.h|#define M_PI_LOCAL 1\n#define PI 3.14|1|layer/L.h:2:'
  'tests/render/T.cpp|  double a = x * 3.141592653589793 / 180;|1|tests/render/T.cpp:1:'
  'tests/render/T.cpp|  EXPECT_EQ(Format(3.14159), "3.14");  // a value, not pi|0|'
  'render/paint/Q.cpp|// 3.14159265 written in a comment\ndouble r = std::numbers::pi;|0|'
  'render/paint/D.cpp|void F(X* x) {\n  delete x;\n}|1|render/paint/D.cpp:2:'
  'draw/D.cpp|  delete[] buffer;|1|draw/D.cpp:1:'
  'draw/H.cpp|void Free(X* x) { delete x; }|0|'
  'draw/H.cpp|void Free(Y* y) { delete y; }|1|draw/H.cpp:1:'
  'render/paint/C.h|  C(const C&) = delete;\n  // we delete nothing here|0|'
  'layer/L.cpp|void F(X* x) { delete x; }|1|layer/L.cpp:1:'
  'tests/render/T.cpp|  delete made;  // a test may|0|'
  'layer/S.cpp|  posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);|1|layer/S.cpp:1:'
  'draw/E.cpp|void F() {\n  execvp(argv[0], argv);\n}|1|draw/E.cpp:2:'
  'draw/P.cpp|  FILE* p = popen(command, "r");|1|draw/P.cpp:1:'
  'draw/W.cpp|  std::ofstream out(path);|1|draw/W.cpp:1:'
  'draw/O.cpp|  int fd = ::open(p, O_RDWR);|1|draw/O.cpp:1:'
  'draw/F.cpp|  FILE* f = std::fopen(p, "ab");|1|draw/F.cpp:1:'
  'draw/R.cpp|  FILE* f = std::fopen(p, "rb");\n  int fd = ::open(p, O_RDONLY);|0|'
  'layer/C.cpp|  CURL* c = curl_easy_init();|1|layer/C.cpp:1:'
  'util/HxRoadProgram.cpp|  posix_spawn(&pid, a, nullptr, nullptr, v, e);|0|'
  'tests/render/T.cpp|  std::system("true");|0|'
  'draw/A.cpp|  std::ofstream out(log);|0|'
  'draw/A.cpp|  std::ofstream out(other);|1|draw/A.cpp:1:'
  'draw/A.cpp|  int nothing = 0;|1|no such line any more'
  'layer/N.cpp|  // posix_spawn is the road'"'"'s alone|0|'
  'layer/I.cpp|#include "platform/inet/InetSession.h"|1|layer/I.cpp:1:'
  'web/W.cpp|int Get() {\n  InetSession session(options);\n}|1|web/W.cpp:2:'
  'draw/U.cpp|  auto s = std::make_unique<InetSession>(o);|1|draw/U.cpp:1:'
  'draw/G.cpp|  InetOptions o = HxInetSessionOptions();|1|draw/G.cpp:1:'
  'draw/T.cpp|  InetOptions o = HxInetOptionsFromSettings();|1|draw/T.cpp:1:'
  'util/net/HxRoadFetch.cpp|  InetSession session(o);|0|'
  'draw/K.cpp|#include "util/net/HxRoadFetch.h"\n  HxRoadFetch(request, response, body);\n  bool InetSessionUsed = false;|0|'
  "layer/Long.cpp|$(function_of 150)|0|"
  "layer/Long.cpp|$(function_of 151)|1|layer/Long.cpp:1 Long"
  "tests/render/Long.cpp|$(function_of 200)|0|"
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
