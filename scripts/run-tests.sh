#!/usr/bin/env bash
# Runs every test program of a build folder and prints one summary line.
set -uo pipefail
dir=${1:-build/test}
jobs=${2:-$(nproc)}
rm -rf "$dir/test-results" "$dir/test-tmp"
mkdir -p "$dir/test-results" "$dir/test-tmp"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
rc=$?
tests=0; failures=0; errors=0; skipped=0
for f in "$dir"/test-results/*.xml; do
  [ -e "$f" ] || continue
  line=$(grep -m1 '<testsuites' "$f")
  get() { local v; v=$(echo "$line" | sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p"); echo "${v:-0}"; }
  tests=$((tests + $(get tests))); failures=$((failures + $(get failures)))
  errors=$((errors + $(get errors))); skipped=$((skipped + $(get skipped)))
done
passed=$((tests - failures - errors - skipped))
if [ $rc -eq 0 ]; then
  echo "SUMMARY: all test programs passed: $passed passed, $skipped skipped, $tests test cases"
else
  echo "SUMMARY: FAILED: $passed passed, $((failures + errors)) failed, $skipped skipped, $tests test cases"
fi
exit $rc
