#!/usr/bin/env bash
# Runs the libFuzzer harnesses of a fuzz build folder and prints one line per
# harness and a summary line.
#
#   scripts/run-fuzz.sh <build folder> <seconds per harness> [harness names...]
#
# Each harness first runs every input of its seed corpus (fuzz/corpus/<name>)
# once, then fuzzes for the given time (0: the corpus only). Inputs it finds
# go to <build>/fuzz-work/<name> (never into the tree); an input that crashes,
# leaks, exceeds 2 GB or runs longer than 10 s is kept in
# <build>/fuzz-crashes/ and fails the run. A reader's fix comes with a test
# in tests/ made from the kept input. Harnesses run side by side, one per
# core (FUZZ_JOBS sets how many).
set -uo pipefail
dir=${1:-build/fuzz}
seconds=${2:-180}
shift 2 2>/dev/null || shift $#
root=$(cd "$(dirname "$0")/.." && pwd)
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$dir"/fuzz/fuzz_*; do
    # Programs only: the build also keeps folders of the harnesses' shared
    # precompiled header here.
    [ -f "$f" ] && [ -x "$f" ] && names+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi
[ ${#names[@]} -gt 0 ] || { echo "no harnesses in $dir/fuzz (configure with -DKVT_FUZZ=ON)"; exit 2; }

crashes="$dir/fuzz-crashes"
results="$dir/fuzz-work/.results"
mkdir -p "$crashes"
rm -rf "$results"
mkdir -p "$results"

# One harness: its line of the table goes to $results/<index>, and the file
# <index>.failed marks a failure.
run_one() {
  local index=$1 name=$2
  local bin="$dir/fuzz/fuzz_$name"
  local seeds="$root/fuzz/corpus/$name"
  local work="$dir/fuzz-work/$name"
  local log="$dir/fuzz-work/$name.log"
  local line="$results/$index"
  mkdir -p "$work" "$seeds"
  if [ ! -x "$bin" ]; then
    printf '%-18s %10s %8s %8s %8s  %s\n' "$name" - - - - "MISSING (no $bin)" > "$line"
    : > "$line.failed"
    return
  fi
  local opts=(-rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "-artifact_prefix=$crashes/$name-")
  # The seed corpus alone, then the bounded run over the work and seed corpora.
  # Harnesses named in FUZZ_CORPUS_ONLY run their seed corpus only (a known
  # slow path that is still being bounded would fail a short run by chance).
  local run_seconds=$seconds
  case " ${FUZZ_CORPUS_ONLY:-} " in *" $name "*) run_seconds=0 ;; esac
  if [ "$run_seconds" -gt 0 ]; then
    "$bin" "${opts[@]}" -max_total_time="$run_seconds" "$work" "$seeds" > "$log" 2>&1
  else
    "$bin" "${opts[@]}" -runs=0 "$work" "$seeds" > "$log" 2>&1
  fi
  local rc=$?
  local runs last cov ft corp result
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*(DONE|INITED|pulse|NEW|REDUCE)' "$log" | tail -1)
  cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  corp=$(echo "$last" | sed -n 's/.* corp: \([0-9]*\).*/\1/p')
  if [ $rc -eq 0 ]; then
    result=ok
  else
    : > "$line.failed"
    local kept reason
    kept=$(grep -o "Test unit written to [^ ]*" "$log" | tail -1 | sed 's/Test unit written to //')
    reason=$(grep -m1 -E '^==[0-9]+==ERROR|runtime error|ALARM|out-of-memory|deadly signal' "$log" | cut -c1-120)
    result="FAILED: ${reason:-exit $rc}${kept:+; input kept in $kept}"
  fi
  printf '%-18s %10s %8s %8s %8s  %s\n' "$name" "${runs:--}" "${cov:--}" "${ft:--}" "${corp:--}" "$result" > "$line"
}

# Harnesses run side by side, FUZZ_JOBS at a time: one per core, and no more
# than the memory holds at the 2 GB each may take (plus room for the rest).
if [ -z "${FUZZ_JOBS:-}" ]; then
  mem_gb=$(awk '/^MemTotal:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null)
  FUZZ_JOBS=$(nproc 2>/dev/null || echo 1)
  by_mem=$(( ${mem_gb:-3} / 3 ))
  [ "$by_mem" -lt 1 ] && by_mem=1
  [ "$FUZZ_JOBS" -gt "$by_mem" ] && FUZZ_JOBS=$by_mem
fi
printf '%-18s %10s %8s %8s %8s  %s\n' harness executions cov ft corpus result
index=0
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n; done
  run_one "$index" "$name" &
  index=$((index + 1))
done
wait
failed=0
for ((i = 0; i < index; i++)); do
  cat "$results/$i"
  [ -e "$results/$i.failed" ] && failed=1
done
rm -rf "$results"
if [ $failed -eq 0 ]; then
  echo "FUZZ SUMMARY: ${#names[@]} harnesses, no failure (${seconds} s each)"
else
  echo "FUZZ SUMMARY: FAILED (logs in $dir/fuzz-work, inputs in $crashes)"
fi
exit $failed
