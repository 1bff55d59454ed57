#!/usr/bin/env bash
# Builds the fuzzing tree with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and fuzzes PlayFlick.
#
#   fuzz/run_fuzz.sh [SECONDS [JOBS]]     default: 600 seconds, 6 jobs in parallel
#   fuzz/run_fuzz.sh --smoke [SECONDS]    one process, default 60 seconds
#
# The committed corpus is the hand-made files of make_fuzz_seeds, the inputs
# kept in fuzz/corpus and the past findings in tests/player/fuzz_findings; it
# is only read, never added to. The long run also reads the sample animations
# beside the repository (in place, never copied into it). New inputs gather in
# build-fuzz/fuzz-run/corpus, findings (crash-*, timeout-*, leak-*, oom-*) in
# build-fuzz/fuzz-run/findings; each job's log is build-fuzz/fuzz-run/fuzz-N.log.
#
# The smoke run is the test command's: it starts from the committed corpus
# alone, with a fresh folder for what it finds, and any finding fails it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
smoke=false
if [[ ${1:-} == --smoke ]]; then
  smoke=true
  shift
  seconds=${1:-60}
  jobs=1
else
  seconds=${1:-600}
  jobs=${2:-6}
fi
build=${MOVARIX_FUZZ_BUILD:-$root/build-fuzz}
samples=${MOVARIX_SAMPLES_DIR:-$root/../shared/samples}

for tool in clang clang++; do
  command -v "$tool" > /dev/null || { echo "run_fuzz: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOVARIX_FUZZ=ON -DMOVARIX_BENCH=OFF > /dev/null
ninja -C "$build" -j "${JOBS:-$(nproc)}" play_flick_fuzzer make_fuzz_seeds > /dev/null

if $smoke; then
  run="$build/fuzz-smoke"
  rm -rf "$run"
else
  run="$build/fuzz-run"
fi
mkdir -p "$run/seeds" "$run/corpus" "$run/findings"
"$build/fuzz/make_fuzz_seeds" "$run/seeds"
# The first folder is the one libFuzzer adds new inputs to.
corpora=("$run/corpus" "$run/seeds" "$root/tests/player/fuzz_findings")
[[ -d "$root/fuzz/corpus" ]] && corpora+=("$root/fuzz/corpus")
if ! $smoke; then
  for folder in other-programs malformed; do
    [[ -d "$samples/$folder" ]] && corpora+=("$samples/$folder")
  done
fi

cd "$run"
rm -f fuzz-*.log
options=(-timeout=5 -max_len=70000 -print_final_stats=1 -artifact_prefix="$run/findings/")
status=0
if $smoke; then
  "$build/fuzz/play_flick_fuzzer" -max_total_time="$seconds" "${options[@]}" "${corpora[@]}" > fuzz-0.log 2>&1 ||
    status=$?
else
  "$build/fuzz/play_flick_fuzzer" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" "${options[@]}" \
    "${corpora[@]}" || status=$?
fi

# What the jobs did, all together.
executions=$({ grep -h '^stat::number_of_executed_units' fuzz-*.log || true; } | awk '{sum += $2} END {print sum + 0}')
slowest=$({ grep -h '^stat::slowest_unit_time_sec' fuzz-*.log || true; } | awk '$2 > max {max = $2} END {print max + 0}')
findings=$(find "$run/findings" -type f | wc -l)
echo "run_fuzz: $jobs jobs of $seconds s: $executions executions, slowest input ${slowest} s," \
  "$findings findings, $(find "$run/corpus" -type f | wc -l) new inputs"
if [[ $status -ne 0 || $findings -ne 0 ]]; then
  echo "run_fuzz: the fuzzer found a fault: see $run/findings and the log below" >&2
  tail -n 60 "$run"/fuzz-*.log >&2
  exit 1
fi
