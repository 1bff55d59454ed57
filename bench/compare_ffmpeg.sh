#!/usr/bin/env bash
# Times flidump against ffmpeg's FLI decoder, the peer to beat, on two
# animations of our own (bench/make_bench_flis): every frame a whole BRUN
# picture, and a BRUN picture followed by LC deltas. Both programs decode and
# checksum every frame, over the same number of frames (enough passes that
# ffmpeg takes over a second), as whole processes; the time is the median of
# several runs (hyperfine), the memory the peak resident set (GNU time).
# Goals: flidump at most a third of ffmpeg's time, and at most 8 MiB.
#
#   bench/compare_ffmpeg.sh [RUNS]       RUNS defaults to 9
#
# Installs ffmpeg, hyperfine, GNU time and bc with apt-get when they are missing;
# builds flidump and make_bench_flis in build-bench (MOVARIX_BENCH_BUILD
# chooses another tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
build=${MOVARIX_BENCH_BUILD:-$root/build-bench}
frames_a_pass=200

missing=()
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_flis" "$work" "$frames_a_pass" | sed 's/^/  /'

seconds_of() {  # the wall time of one run of the command, in seconds
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=6; ($end - $start) / 1000000000" | bc
}

peak_kib_of() {  # the peak resident set of one run, in KiB
  /usr/bin/time -f '%M' -o "$work/time.out" "$@" > /dev/null 2>&1
  tail -n 1 "$work/time.out"
}

median_of() {  # the median of one command from hyperfine's CSV, in seconds
  awk -F, -v name="$2" 'NR > 1 && index($1, name) { print $4 }' "$1"
}

echo "  $(ffmpeg -version | head -n 1); $(hyperfine --version)"
status=0
printf '\n%-6s %7s %11s %11s %7s %12s %12s\n' file frames flidump ffmpeg ratio "flidump MiB" "ffmpeg MiB"
for kind in brun lc; do
  file="$work/$kind.fli"
  # Passes enough that ffmpeg takes well over a second: a guess from a warm
  # run of ten passes, then more until its median is above a second.
  seconds_of ffmpeg -v error -stream_loop 9 -i "$file" -f framecrc - > /dev/null
  ten=$(seconds_of ffmpeg -v error -stream_loop 9 -i "$file" -f framecrc -)
  passes=$(echo "p = 1.6 * 10 / $ten + 1; scale=0; p / 1" | bc)
  ((passes < 10)) && passes=10
  while :; do
    loops=$((passes - 1))
    frames=$((passes * frames_a_pass))
    ours=("$flidump" --crc "$file" --frames "$frames")
    theirs=(ffmpeg -v error -stream_loop "$loops" -i "$file" -f framecrc -)
    # Both must really decode every frame.
    got=$("${ours[@]}" | wc -l)
    their_got=$("${theirs[@]}" | grep -vc '^#')
    if [[ $got -ne $frames || $their_got -ne $frames ]]; then
      echo "compare_ffmpeg: $kind: flidump gave $got frames, ffmpeg $their_got, wanted $frames" >&2
      exit 1
    fi
    hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$work/$kind.csv" \
      --command-name flidump "${ours[*]}" --command-name ffmpeg "${theirs[*]}" > /dev/null 2> "$work/hyperfine.err"
    their_s=$(median_of "$work/$kind.csv" ffmpeg)
    (($(echo "$their_s > 1.0" | bc))) && break
    passes=$(echo "p = $passes * 1.4 / $their_s + 1; scale=0; p / 1" | bc)
  done
  our_s=$(median_of "$work/$kind.csv" flidump)
  ratio=$(echo "scale=3; $our_s / $their_s" | bc)
  our_kib=$(peak_kib_of "${ours[@]}")
  their_kib=$(peak_kib_of "${theirs[@]}")
  printf '%-6s %7d %10.3fs %10.3fs %7.3f %12.1f %12.1f\n' "$kind" "$frames" "$our_s" "$their_s" "$ratio" \
    "$(echo "scale=2; $our_kib / 1024" | bc)" "$(echo "scale=2; $their_kib / 1024" | bc)"
  if (($(echo "$ratio > 0.3334" | bc))); then
    echo "  goal missed: flidump takes more than a third of ffmpeg's time"
    status=1
  fi
  if ((our_kib > 8192)); then
    echo "  goal missed: flidump takes more than 8 MiB"
    status=1
  fi
done
exit "$status"
