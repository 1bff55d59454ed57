#!/usr/bin/env bash
# Measures the window host under Xvfb: the time from start to the first
# browser screen, the CPU the process uses while the browser waits for a key
# and while animations play, and its peak memory.
#
#   tests/hosts/sdl/measure_window.sh BUILD_DIR [SECONDS] [ANIMATION...]
#
# "busy" (and no animation at all) is the busiest there is: 70 frames a
# second, every pixel's colour and the whole palette new on every frame.
# Each one plays in a run of its own, alone in its folder. Needs Xvfb, xdotool
# and /usr/bin/time. Each phase runs SECONDS (20 by default); CPU is the
# process's user and system time over that phase, read from /proc, as a
# share of one core. MEASURE_SCREEN=WIDTHxHEIGHT sets the screen (1280x1024
# by default), MEASURE_FULLSCREEN=1 plays fullscreen, under openbox when it
# is installed; MOVARIX_SCALE and MOVARIX_SDL_PAINT reach the program.
set -euo pipefail

build=$(cd "${1:?usage: measure_window.sh BUILD_DIR [SECONDS] [ANIMATION...]}" && pwd)
seconds=${2:-20}
shift $(( $# >= 2 ? 2 : 1 ))
movarix=$build/programs/movarix
maker=$build/tests/hosts/sdl/make_test_flick
for tool in Xvfb xdotool /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "measure_window: $tool is not installed" >&2; exit 2; }
done
animations=()
for file in "$@"; do
  [[ "$file" == busy ]] && { animations+=(busy); continue; }
  [[ -f "$file" ]] || { echo "measure_window: $file is not a file" >&2; exit 2; }
  animations+=("$(cd "$(dirname "$file")" && pwd)/$(basename "$file")")
done

work=$(mktemp -d)
xvfb_pid=""
manager_pid=""
cleanup() {
  [[ -n "$manager_pid" ]] && kill "$manager_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${MEASURE_SCREEN:-1280x1024}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
unset WAYLAND_DISPLAY
if [[ "${MEASURE_FULLSCREEN:-0}" == 1 ]] && command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  manager_pid=$!
  sleep 1
fi

[[ ${#animations[@]} -eq 0 ]] && animations=(busy)
"$maker" busy "$work/BUSY.FLI" 70

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wait_for_line() {  # FILE PATTERN: until a line matches, at most 30 s
  for _ in $(seq 15000); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.002; done
  echo "measure_window: \"$2\" never showed in $1" >&2
  exit 1
}
cpu_over() {  # PID: percent of one core over the next $seconds
  local before after
  before=$(ticks_of "$1")
  sleep "$seconds"
  after=$(ticks_of "$1")
  awk -v t=$((after - before)) -v s="$seconds" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

run=0
for animation in "${animations[@]}"; do
  run=$((run + 1))
  tree=$work/tree$run
  mkdir -p "$tree"
  [[ "$animation" == busy ]] && animation=$work/BUSY.FLI
  cp "$animation" "$tree/"
  rm -f "$work/trace"
  start=$(now_ms)
  MOVARIX_VIDEO=sdl MOVARIX_DRIVES="C=$tree" MOVARIX_TRACE="$work/trace" XDG_STATE_HOME="$work/state" \
    /usr/bin/time -f "%M" -o "$work/time" "$movarix" >/dev/null 2>"$work/stderr" &
  time_pid=$!
  # The browser's first screen: the first present after it hooks the critical error.
  for _ in $(seq 15000); do
    awk '/ vector 24 program/ { hooked = 1 } hooked && / present / { found = 1 } END { exit !found }' "$work/trace" \
      2>/dev/null && break
    sleep 0.002
  done
  first_screen=$(( $(now_ms) - start ))
  pid=$(pgrep -P "$time_pid" -x movarix)

  if [[ $run -eq 1 ]]; then
    sleep 1
    idle=$(cpu_over "$pid")
    echo "first browser screen: ${first_screen} ms after start"
    echo "CPU, browser waiting for a key: ${idle}% of one core over ${seconds} s"
  fi

  window=$(xdotool search --onlyvisible --name 'Movarix' | tail -1)
  [[ "${MEASURE_FULLSCREEN:-0}" == 1 ]] && xdotool windowfocus --sync "$window" key F11 && sleep 1
  xdotool windowfocus --sync "$window" key Return
  wait_for_line "$work/trace" " mode 13"
  sleep 1
  playing=$(cpu_over "$pid")
  frames=$(awk '/ mode 13/ { on = 1 } on && / present / { n++ } END { print n + 0 }' "$work/trace")

  kill -TERM "$pid"
  wait "$time_pid" || true
  peak_kib=$(tail -1 "$work/time")
  echo "CPU, playing $(basename "$animation"): ${playing}% of one core over ${seconds} s (${frames} presents)"
  echo "peak memory: $(( peak_kib / 1024 )) MiB (${peak_kib} KiB resident)"
done
echo "renderer: SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-default}"
