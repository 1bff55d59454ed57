#!/usr/bin/env bash
# Builds the fuzzing tree with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and fuzzes PlayFlick.
#
#   fuzz/run_fuzz.sh [SECONDS [JOBS]]     default: 600 seconds, 6 jobs in parallel
#
# Each job runs SECONDS on its own. The seeds are the hand-made files of
# make_fuzz_seeds and the sample animations beside the repository (read in
# place, never copied into it). New inputs gather in build-fuzz/fuzz-run/corpus,
# findings (crash-*, timeout-*, leak-*, oom-*) in build-fuzz/fuzz-run/findings;
# each job's log is build-fuzz/fuzz-run/fuzz-N.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
jobs=${2:-6}
build=${MOVARIX_FUZZ_BUILD:-$root/build-fuzz}
samples=${MOVARIX_SAMPLES_DIR:-$root/../shared/samples}

for tool in clang clang++; do
  command -v "$tool" > /dev/null || { echo "run_fuzz: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOVARIX_FUZZ=ON -DMOVARIX_BENCH=OFF > /dev/null
ninja -C "$build" play_flick_fuzzer make_fuzz_seeds

run="$build/fuzz-run"
mkdir -p "$run/seeds" "$run/corpus" "$run/findings"
"$build/fuzz/make_fuzz_seeds" "$run/seeds"
corpora=("$run/corpus" "$run/seeds")
for folder in other-programs malformed; do
  [[ -d "$samples/$folder" ]] && corpora+=("$samples/$folder")
done

cd "$run"
rm -f fuzz-*.log
status=0
"$build/fuzz/play_flick_fuzzer" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" -timeout=5 \
  -max_len=70000 -print_final_stats=1 -artifact_prefix="$run/findings/" "${corpora[@]}" || status=$?

# What the jobs did, all together.
executions=$(grep -h '^stat::number_of_executed_units' fuzz-*.log | awk '{sum += $2} END {print sum + 0}')
slowest=$(grep -h '^stat::slowest_unit_time_sec' fuzz-*.log | awk '$2 > max {max = $2} END {print max + 0}')
echo "run_fuzz: $jobs jobs of $seconds s: $executions executions, slowest input ${slowest} s," \
  "$(ls "$run/findings" | wc -l) findings, corpus of $(ls "$run/corpus" | wc -l) inputs"
exit "$status"
