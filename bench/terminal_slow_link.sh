#!/usr/bin/env bash
# How long a key takes to show its screen over a slow link: movarix plays an
# animation in a tmux pane through `pv -L RATE` (as over a slow SSH link),
# then a key is sent and the time until the browser is on the pane is taken,
# in seconds, ROUNDS times.
#
#   bench/terminal_slow_link.sh [MOVARIX [FLI [RATE [ROUNDS [ENVIRONMENT]]]]]
#   bench/terminal_slow_link.sh build/programs/movarix samples/PLASMA.FLI 20k 3 "COLORTERM=truecolor"
#
# Needs tmux, pv and script (util-linux).
set -euo pipefail
movarix=$(realpath "${1:-build/programs/movarix}")
fli=$(realpath "${2:-samples/PLASMA.FLI}")
rate=${3:-20k}
rounds=${4:-3}
environment=${5:-}
for tool in tmux pv script; do
  command -v "$tool" > /dev/null || { echo "terminal_slow_link.sh: $tool is missing" >&2; exit 2; }
done
socket="movarix-slow-link-$$"
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
cat > "$work/run.sh" << EOF
cd '$(dirname "$fli")'
exec script -q -c "env MOVARIX_VIDEO=terminal TERM=tmux-256color COLORTERM= $environment '$movarix' '$(basename "$fli")'" /dev/null | pv -q -L $rate
EOF
now() { date +%s.%N; }
shows() { tmux -L "$socket" capture-pane -p -t slow | grep -q "$1"; }
for round in $(seq "$rounds"); do
  tmux -L "$socket" -f /dev/null new-session -d -s slow -x 80 -y 28 "bash $work/run.sh; sleep 600"
  # Playing: the browser is gone and a picture is on its way.
  sleep 1
  while shows "Movarix Version"; do sleep 0.1; done
  sleep 5
  start=$(now)
  tmux -L "$socket" send-keys -t slow Space
  until shows "Movarix Version"; do sleep 0.02; done
  end=$(now)
  printf 'round %d: the browser %.2f s after the key\n' "$round" "$(echo "$end - $start" | bc)"
  tmux -L "$socket" send-keys -t slow Escape
  sleep 1
  tmux -L "$socket" kill-server 2> /dev/null || true
  sleep 0.5
done
