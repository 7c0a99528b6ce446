#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (in build-fuzz) and runs
# each for the given number of seconds (default 30), as many at once as the
# machine has cores. Each target starts from the seeds that
# velmoran-fuzz-seeds makes and keeps what it finds in
# build-fuzz/fuzz-run/corpus/<target>, so later runs go on from there; a
# target with a dictionary in fuzz/dictionaries/<target>.dict gets it.
# A crash, hang, leak or sanitizer report leaves the input in
# build-fuzz/fuzz-run/artifacts/<target>/ and makes the script fail; the
# target then starts again from its corpus until its time is used up, so
# one finding does not cut the run short.
# The summary gives per target the inputs run, inputs a second, coverage
# (edges and features, as libFuzzer last reported them), the findings and
# the result; the log of each target is in build-fuzz/fuzz-run/logs/.
#
#   scripts/fuzz.sh [seconds] [target ...]     targets: velmoran_rom, key_file, ...
#   FUZZ_JOBS=n  targets run at once (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift $(( $# > 0 ? 1 : 0 ))
scripts/install-deps.sh

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORAN_FUZZ=ON -DVELMORAN_TESTS=OFF >/dev/null
programs=(velmoran-fuzz-seeds)
for source in fuzz/*.cpp; do programs+=("fuzz_$(basename "$source" .cpp)"); done
cmake --build "$build" --target "${programs[@]}"

run="$PWD/$build/fuzz-run"
rm -rf "$run/seeds" "$run/logs"
mkdir -p "$run/logs"
"$build/fuzz/velmoran-fuzz-seeds" "$run/seeds"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$program" | sed 's/^fuzz_//')"); done
fi

# The inputs a target's runs left in its artifacts folder since this script
# started (slow inputs are reported, not findings).
findings() {
  find "$run/artifacts/$1" -type f -newer "$run/logs/started" ! -name 'slow-unit-*' | wc -l
}

fuzz_one() {
  local target=$1
  local log="$run/logs/$target.log"
  local options=()
  [ -f "fuzz/dictionaries/$target.dict" ] && options+=(-dict="fuzz/dictionaries/$target.dict")
  mkdir -p "$run/corpus/$target" "$run/artifacts/$target" "$run/seeds/$target"
  local start=$SECONDS left
  while left=$((seconds - (SECONDS - start))); [ "$left" -gt 0 ]; do
    if "$build/fuzz/fuzz_$target" -max_total_time="$left" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$run/artifacts/$target/" "${options[@]}" \
      "$run/corpus/$target" "$run/seeds/$target" </dev/null >"$log.last" 2>&1; then
      cat "$log.last" >>"$log"
      break
    fi
    cat "$log.last" >>"$log"
    # A failure that left no input is no finding, and one while the corpus
    # was read would come again at once: do not go round again.
    grep -qE 'Test unit written to .*/(crash|leak|timeout|oom)-' "$log.last" || return 1
    grep -q 'INITED cov' "$log.last" || return 1
  done
  echo $((SECONDS - start)) >"$log.seconds"
}

: >"$run/logs/started"
sleep 1  # findings are the files newer than the mark
jobs=${FUZZ_JOBS:-$(nproc)}
declare -A status
pids=()
names=()
for target in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$target" ]; then
    echo "fuzz.sh: no target $target" >&2
    exit 2
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then status[${names[$i]}]=0; else status[${names[$i]}]=1; fi
done

passed=0
failed=0
printf '%-22s %12s %8s %8s %8s %8s %8s\n' target executions exec/s cov ft findings result
for target in "${targets[@]}"; do
  log="$run/logs/$target.log"
  # A slow target may not have printed coverage yet: its columns show "?".
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | awk '{ n += $1 } END { if (NR) print n }')
  time=$(cat "$log.seconds" 2>/dev/null || true)
  rate=$([ -n "$runs" ] && [ "${time:-0}" -gt 0 ] && echo $((runs / time)) || true)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  found=$(findings "$target")
  if [ "${status[$target]}" = 0 ] && [ "$found" -eq 0 ]; then
    result=ok
    passed=$((passed + 1))
  else
    result=FINDING
    failed=$((failed + 1))
  fi
  printf '%-22s %12s %8s %8s %8s %8s %8s\n' "$target" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$found" "$result"
done
if [ "$failed" -gt 0 ]; then
  for target in "${targets[@]}"; do
    [ "${status[$target]}" = 0 ] && [ "$(findings "$target")" -eq 0 ] && continue
    echo "---- $target: $run/logs/$target.log"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$run/logs/$target.log" | sort | uniq -c | head -20
  done
fi
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
