#!/usr/bin/env bash
# Builds the fuzzing tree with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and fuzzes PlayFlick, then the row decoders of
# every path against the portable one, and the other parsers of outside
# bytes: the terminal's key decoder, the key script, the command line and the
# DOS names of a directory's host names.
#
#   fuzz/run_fuzz.sh [SECONDS [JOBS]]     default: 600 seconds, 6 jobs in parallel
#   fuzz/run_fuzz.sh --smoke [SECONDS]    one process, default 60 seconds
#
# PlayFlick gets SECONDS, each other target a sixth of them (at least 5).
# The committed corpus of PlayFlick is the hand-made files of make_fuzz_seeds,
# the inputs kept in fuzz/corpus and the past findings in
# tests/player/fuzz_findings; each other target's is fuzz/corpus-NAME. They
# are only read, never added to. The long run also reads the sample
# animations beside the repository (in place, never copied into it). Each
# target's new inputs gather in build-fuzz/fuzz-run/NAME/corpus, its findings
# (crash-*, timeout-*, leak-*, oom-*) in build-fuzz/fuzz-run/NAME/findings;
# each job's log is build-fuzz/fuzz-run/NAME/fuzz-N.log.
#
# The smoke run is the test command's: it starts from the committed corpus
# alone, with a fresh folder for what it finds, and any finding fails it.
# The slowest input is each target's own timing of every input (libFuzzer's
# counts only whole seconds past -report_slow_units).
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
# libFuzzer takes a time of 0 as no limit at all.
[[ $seconds =~ ^[1-9][0-9]{0,6}$ && $jobs =~ ^[1-9][0-9]{0,2}$ ]] ||
  { echo "run_fuzz: SECONDS and JOBS are whole numbers from 1" >&2; exit 64; }
other_seconds=$((seconds / 6 > 5 ? seconds / 6 : 5))
build=${MOVARIX_FUZZ_BUILD:-$root/build-fuzz}
samples=${MOVARIX_SAMPLES_DIR:-$root/../shared/samples}
targets=(play_flick row_decoders terminal_keys key_script command_line short_names)

for tool in clang clang++; do
  command -v "$tool" > /dev/null || { echo "run_fuzz: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOVARIX_FUZZ=ON -DMOVARIX_BENCH=OFF > /dev/null
ninja -C "$build" -j "${JOBS:-$(nproc)}" "${targets[@]/%/_fuzzer}" make_fuzz_seeds > /dev/null

if $smoke; then
  run="$build/fuzz-smoke"
  rm -rf "$run"
else
  run="$build/fuzz-run"
fi
mkdir -p "$run"

failed=()
# Fuzzes one target: NAME SECONDS CORPUS... (the first corpus folder is the
# one libFuzzer adds new inputs to).
fuzz_target() {
  local name=$1 time=$2
  shift 2
  local here="$run/$name" status=0
  mkdir -p "$here/corpus" "$here/findings"
  (
    cd "$here"
    rm -f fuzz-*.log
    local options=(-timeout=5 -print_final_stats=1 -artifact_prefix="$here/findings/")
    [[ $name == play_flick || $name == row_decoders ]] && options+=(-max_len=70000)
    if $smoke; then
      "$build/fuzz/${name}_fuzzer" -max_total_time="$time" "${options[@]}" "$here/corpus" "$@" > fuzz-0.log 2>&1
    else
      "$build/fuzz/${name}_fuzzer" -jobs="$jobs" -workers="$jobs" -max_total_time="$time" "${options[@]}" \
        "$here/corpus" "$@"
    fi
  ) || status=$?
  # What the jobs did, all together.
  local executions slowest findings
  executions=$({ grep -h '^stat::number_of_executed_units' "$here"/fuzz-*.log || true; } |
    awk '{sum += $2} END {print sum + 0}')
  slowest=$({ grep -h '^movarix-fuzz: slowest input' "$here"/fuzz-*.log || true; } |
    awk '{gsub(/,/, "", $0); for (i = 1; i < NF; i++) if ($(i + 1) == "s") t = $i; if (t + 0 > max) max = t + 0}
         END {printf "%.3f", max + 0}')
  findings=$(find "$here/findings" -type f | wc -l)
  echo "run_fuzz: $name: $jobs jobs of $time s: $executions executions ($((executions / time)) a second)," \
    "slowest input ${slowest} s, $findings findings, $(find "$here/corpus" -type f | wc -l) new inputs"
  if [[ $status -ne 0 || $findings -ne 0 ]]; then
    echo "run_fuzz: the $name fuzzer found a fault: see $here/findings and the log below" >&2
    tail -n 60 "$here"/fuzz-*.log >&2
    failed+=("$name")
  fi
}

mkdir -p "$run/seeds"
"$build/fuzz/make_fuzz_seeds" "$run/seeds"
corpora=("$run/seeds" "$root/tests/player/fuzz_findings")
[[ -d "$root/fuzz/corpus" ]] && corpora+=("$root/fuzz/corpus")
if ! $smoke; then
  for folder in other-programs malformed; do
    [[ -d "$samples/$folder" ]] && corpora+=("$samples/$folder")
  done
fi
fuzz_target play_flick "$seconds" "${corpora[@]}"
for name in "${targets[@]:1}"; do
  seeds=()
  [[ -d "$root/fuzz/corpus-$name" ]] && seeds+=("$root/fuzz/corpus-$name")
  fuzz_target "$name" "$other_seconds" "${seeds[@]}"
done

if [[ ${#failed[@]} -ne 0 ]]; then
  echo "run_fuzz: faults found by: ${failed[*]}" >&2
  exit 1
fi
