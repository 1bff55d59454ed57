#!/usr/bin/env bash
# Times flidump against ffmpeg's FLI decoder, the peer to beat, on the kinds
# of content FLI files hold, all in one run: the animations of
# bench/make_bench_flis (a landscape scene as whole BRUN pictures and as LC
# deltas, a plasma of short BRUN fills, big and small LC deltas, every chunk
# type in turn) and, where ../shared/samples is present, a real animation made
# by another program. flidump runs once on each of its decoder paths
# (MOVARIX_SIMD=avx512, avx2, portable; a path the processor lacks is left
# out), side by side with ffmpeg in the same hyperfine run. Both programs
# decode and checksum every frame, over the same number of frames (enough
# passes that ffmpeg takes over a second), as whole processes; the time is
# the median of several runs, the memory the peak resident set (GNU time).
# Both run pinned to one and the same core (taskset; MOVARIX_BENCH_CORE
# chooses it, by default the last one): unpinned, ffmpeg spreads its FLI
# decoding over threads that wait on one another, and runs up to three times
# slower than it does on one core, which would flatter us.
# Goals: flidump at most a quarter of ffmpeg's time on the best path, at most
# a third on the AVX2 path and on the portable one, and at most 8 MiB.
#
#   bench/compare_ffmpeg.sh [RUNS]       RUNS defaults to 9
#
# MOVARIX_BENCH_BEFORE=FLIDUMP adds an older flidump (built elsewhere) to the
# same runs, on each path, with its ratio to ffmpeg's time: before and after
# in one run. It must give the same CRCs.
#
# Installs ffmpeg, hyperfine, GNU time and bc with apt-get when they are missing;
# builds flidump and make_bench_flis in build-bench (MOVARIX_BENCH_BUILD
# chooses another tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
build=${MOVARIX_BENCH_BUILD:-$root/build-bench}
frames_a_pass=200
real_file="$root/../shared/samples/other-programs/a.fli"

core=${MOVARIX_BENCH_CORE:-$(($(nproc) - 1))}
pin=(taskset -c "$core")

missing=()
command -v taskset > /dev/null || missing+=(util-linux)
command -v ffmpeg > /dev/null || missing+=(ffmpeg)
command -v hyperfine > /dev/null || missing+=(hyperfine)
[[ -x /usr/bin/time ]] || missing+=(time)
command -v bc > /dev/null || missing+=(bc)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVARIX_BENCH=ON > /dev/null
ninja -C "$build" flidump make_bench_flis > /dev/null
flidump="$build/tools/flidump/flidump"
before=${MOVARIX_BENCH_BEFORE:-}
if [[ -n $before && ( ! -f $before || ! -x $before ) ]]; then
  echo "compare_ffmpeg: MOVARIX_BENCH_BEFORE: $before is not a program" >&2
  exit 64
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_flis" "$work" "$frames_a_pass" | sed 's/^/  /'
kinds=(plasma bigdelta smalldelta mixed brun lc)
if [[ -r $real_file ]]; then
  cp "$real_file" "$work/real.fli"
  kinds+=(real)
fi

# The paths this processor has, best first: flidump names the one it takes.
paths=()
for path in avx512 avx2 portable; do
  [[ $(MOVARIX_SIMD=$path "$flidump" --simd) == "$path" ]] && paths+=("$path")
done

seconds_of() {  # the wall time of one run of the command, in seconds
  local start end
  start=$(date +%s%N)
  "${pin[@]}" "$@" > /dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=6; ($end - $start) / 1000000000" | bc
}

peak_kib_of() {  # the peak resident set of one run, in KiB
  /usr/bin/time -f '%M' -o "$work/time.out" "${pin[@]}" "$@" > /dev/null 2>&1
  tail -n 1 "$work/time.out"
}

median_of() {  # the median of one command from hyperfine's CSV, in seconds
  awk -F, -v name="$2" 'NR > 1 && $1 == name { print $4 }' "$1"
}

echo "  $(ffmpeg -version | head -n 1); $(hyperfine --version); paths: ${paths[*]}; both on core $core;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
printf '\n%-10s %7s %9s' file frames ffmpeg
for path in "${paths[@]}"; do
  printf ' %9s %6s' "$path" ratio
  [[ -n $before ]] && printf ' %9s %6s' before ratio
done
printf ' %11s %11s\n' "flidump MiB" "ffmpeg MiB"
for kind in "${kinds[@]}"; do
  file="$work/$kind.fli"
  # ffmpeg's frames in one pass (a ring frame, if any, is not shown).
  per_pass=$(ffmpeg -v error -i "$file" -f framecrc - | grep -vc '^#')
  # Passes enough that ffmpeg takes well over a second: a guess from a warm
  # run of ten passes, then more until its median is above a second.
  seconds_of ffmpeg -v error -stream_loop 9 -i "$file" -f framecrc - > /dev/null
  ten=$(seconds_of ffmpeg -v error -stream_loop 9 -i "$file" -f framecrc -)
  passes=$(echo "p = 1.6 * 10 / $ten + 1; scale=0; p / 1" | bc)
  ((passes < 10)) && passes=10
  while :; do
    loops=$((passes - 1))
    frames=$((passes * per_pass))
    ours=("$flidump" --crc "$file" --frames "$frames")
    theirs=(ffmpeg -v error -stream_loop "$loops" -i "$file" -f framecrc -)
    # Both must really decode every frame, and every path give the same CRCs.
    their_got=$("${pin[@]}" "${theirs[@]}" | grep -vc '^#')
    if [[ $their_got -ne $frames ]]; then
      echo "compare_ffmpeg: $kind: ffmpeg gave $their_got frames, wanted $frames" >&2
      exit 1
    fi
    commands=()
    for path in "${paths[@]}"; do
      MOVARIX_SIMD=$path "${ours[@]}" > "$work/$path.crc"
      got=$(wc -l < "$work/$path.crc")
      if [[ $got -ne $frames ]] || ! cmp -s "$work/$path.crc" "$work/${paths[0]}.crc"; then
        echo "compare_ffmpeg: $kind: flidump on $path gave $got frames or other CRCs than on ${paths[0]}" >&2
        exit 1
      fi
      commands+=(--command-name "$path" "${pin[*]} env MOVARIX_SIMD=$path ${ours[*]}")
      if [[ -n $before ]]; then
        MOVARIX_SIMD=$path "$before" "${ours[@]:1}" > "$work/before.crc"
        if ! cmp -s "$work/before.crc" "$work/${paths[0]}.crc"; then
          echo "compare_ffmpeg: $kind: the flidump before gave other CRCs on $path" >&2
          exit 1
        fi
        commands+=(--command-name "before-$path" "${pin[*]} env MOVARIX_SIMD=$path $before ${ours[*]:1}")
      fi
    done
    hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$work/$kind.csv" \
      "${commands[@]}" --command-name ffmpeg "${pin[*]} ${theirs[*]}" > /dev/null 2> "$work/hyperfine.err"
    their_s=$(median_of "$work/$kind.csv" ffmpeg)
    (($(echo "$their_s > 1.0" | bc))) && break
    passes=$(echo "p = $passes * 1.4 / $their_s + 1; scale=0; p / 1" | bc)
  done
  our_kib=$(peak_kib_of "${ours[@]}")
  their_kib=$(peak_kib_of "${theirs[@]}")
  printf '%-10s %7d %8.3fs' "$kind" "$frames" "$their_s"
  missed=()
  for path in "${paths[@]}"; do
    our_s=$(median_of "$work/$kind.csv" "$path")
    ratio=$(echo "scale=3; $our_s / $their_s" | bc)
    printf ' %8.3fs %6.3f' "$our_s" "$ratio"
    if [[ -n $before ]]; then
      before_s=$(median_of "$work/$kind.csv" "before-$path")
      printf ' %8.3fs %6.3f' "$before_s" "$(echo "scale=3; $before_s / $their_s" | bc)"
    fi
    goal=0.3334
    [[ $path == "${paths[0]}" ]] && goal=0.2500
    (($(echo "$ratio > $goal" | bc))) && missed+=("$path at $ratio, goal $goal")
  done
  printf ' %11.1f %11.1f\n' "$(echo "scale=2; $our_kib / 1024" | bc)" "$(echo "scale=2; $their_kib / 1024" | bc)"
  for miss in "${missed[@]}"; do
    echo "  goal missed: $miss of ffmpeg's time"
    status=1
  done
  if ((our_kib > 8192)); then
    echo "  goal missed: flidump takes more than 8 MiB"
    status=1
  fi
done
exit "$status"
