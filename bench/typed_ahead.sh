#!/usr/bin/env bash
# How long a run takes to end after a long paste: 4,000 characters typed at
# once into the browser, then Escape, in the terminal (tmux) and in the
# window (Xvfb, typed with xdotool). The time is from the Escape to the
# process's end, with its exit status; each program given is measured in
# the same run, pinned to one core (MEASURE_CORE, 2 by default).
#
#   bench/typed_ahead.sh MOVARIX [MOVARIX...]
#
# Needs tmux, Xvfb and xdotool; a host whose tool is missing is left out.
# MEASURE_PASTE sets the length of the paste (4000).
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: typed_ahead.sh MOVARIX [MOVARIX...]" >&2; exit 2; }
core=${MEASURE_CORE:-2}
length=${MEASURE_PASTE:-4000}
work=$(mktemp -d)
xvfb_pid=""
socket=""
cleanup() {
  [[ -n "$socket" ]] && tmux -L "$socket" kill-server 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Digits and spaces: keys the browser takes without leaving it.
paste=""
while [[ ${#paste} -lt $length ]]; do paste+="0123456789 "; done
paste=${paste:0:$length}
mkdir -p "$work/tree/sub"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
wait_for() {  # COMMAND...: until it succeeds, at most 90 s
  local until=$(( $(now_ms) + 90000 ))
  while [[ $(now_ms) -lt $until ]]; do "$@" && return 0; sleep 0.002; done
  return 1
}

runs=0
in_terminal() {  # MOVARIX
  runs=$((runs + 1))
  socket="movarix-typed-ahead-$$-$runs"
  local status=$work/status
  rm -f "$status" "$status.new"
  cat > "$work/run.sh" <<EOF
cd '$work/tree'
MOVARIX_VIDEO=terminal MOVARIX_DRIVES='C=$work/tree' taskset -c $core '$1'
echo \$? > '$status.new'
mv '$status.new' '$status'
sleep 600
EOF
  printf 'set -g status off\nset -g escape-time 0\n' > "$work/tmux.conf"
  tmux -L "$socket" -f "$work/tmux.conf" new-session -d -s movarix -x 80 -y 28 "sh '$work/run.sh'"
  wait_for sh -c "tmux -L '$socket' capture-pane -p -t movarix | grep -q Drives" ||
    { echo "  terminal: the browser never showed"; return; }
  tmux -L "$socket" send-keys -t movarix -l "$paste"
  local start
  start=$(now_ms)
  tmux -L "$socket" send-keys -t movarix Escape
  if wait_for test -s "$status"; then
    echo "  terminal: ended $(( $(now_ms) - start )) ms after Escape, status $(cat "$status")"
  else
    echo "  terminal: had not ended 90 s after Escape"
  fi
  tmux -L "$socket" kill-server 2>/dev/null || true
}

in_window() {  # MOVARIX
  local status=$work/window-status
  rm -f "$status"
  (cd "$work/tree" && MOVARIX_VIDEO=sdl MOVARIX_DRIVES="C=$work/tree" MOVARIX_SDL_LINGER_MS=0 \
     taskset -c "$core" "$1" >/dev/null 2>&1; echo $? > "$status.new"; mv "$status.new" "$status") &
  local runner=$!
  local window=""
  wait_for sh -c "xdotool search --onlyvisible --name '^Movarix\$' >/dev/null 2>&1" ||
    { echo "  window: no window"; return; }
  window=$(xdotool search --onlyvisible --name '^Movarix$' | tail -1)
  local pid
  pid=$(xdotool getwindowpid "$window")
  sleep 1
  xdotool windowfocus --sync "$window" type --delay 0 "$paste"
  local start
  start=$(now_ms)
  xdotool windowfocus --sync "$window" key Escape
  if wait_for test -s "$status"; then
    echo "  window: ended $(( $(now_ms) - start )) ms after Escape, status $(cat "$status")"
  else
    echo "  window: had not ended 90 s after Escape"
    kill "$pid" 2>/dev/null || true
  fi
  wait "$runner" || true
}

have_x=0
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
  unset WAYLAND_DISPLAY
  have_x=1
fi

echo "a paste of $length characters, then Escape (pinned to core $core)"
for movarix in "$@"; do
  movarix=$(realpath "$movarix")
  echo "$movarix"
  command -v tmux >/dev/null && in_terminal "$movarix"
  [[ $have_x == 1 ]] && in_window "$movarix"
done
