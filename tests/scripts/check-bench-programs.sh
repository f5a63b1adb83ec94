#!/bin/bash
# Every benchmark program of the build links, starts and lists at least one
# benchmark: a benchmark that no longer builds or no longer finds its
# libraries fails here, not on the day someone wants its figures. Timings
# are taken from release builds (README, "Benchmarks"); this only starts them.
#   check-bench-programs.sh <bench build folder> <bench source folder>
set -euo pipefail
folder=$1
sources=$2
status=0
count=0
for src in "$sources"/*.cpp; do
  name=bench_$(basename "$src" .cpp)
  program=$folder/$name
  if [ ! -x "$program" ]; then
    echo "$name is not built (its source is $src)" >&2
    status=1
    continue
  fi
  if ! listed=$(timeout 60 "$program" --benchmark_list_tests 2>&1); then
    echo "$name did not start:" >&2
    echo "$listed" | tail -5 >&2
    status=1
    continue
  fi
  if [ -z "$listed" ]; then
    echo "$name lists no benchmark" >&2
    status=1
    continue
  fi
  count=$((count + 1))
done
[ $count -gt 0 ] || { echo "no benchmark program in $folder" >&2; exit 1; }
[ $status -eq 0 ] && echo "$count benchmark programs start and list their benchmarks"
exit $status
