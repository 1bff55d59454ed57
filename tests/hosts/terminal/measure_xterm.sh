#!/bin/bash
# The terminal host's pixel pictures as a user of xterm meets them: movarix in
# Debian's xterm (as a VT340) under Xvfb plays an animation; this prints the
# processor time of movarix and of xterm while it plays, the bytes a second
# movarix wrote to the terminal (through script), and the host's count of the
# screens it was handed and drew.
# Not a test: run it by hand, with the build folder to measure.
#
#   measure_xterm.sh BUILD COLUMNS ROWS SECONDS FILE.FLI [sixel|symbols|kitty]
#
# Pinned to one core each (MEASURE_CORE, and the next for xterm), so two
# builds measured in turn meet the same machine.
set -eu
build=$(realpath "$1")
columns=$2
rows=$3
seconds=$4
file=$(realpath "$5")
kind=${6:-sixel}
core=${MEASURE_CORE:-2}
dir=$(mktemp -d)
cleanup() {
    [ -n "${xterm:-}" ] && kill "$xterm" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
# Xvfb chooses a display no one uses and says which.
Xvfb -displayfd 3 -screen 0 2560x1600x24 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$dir/display")"
cat > "$dir/run.sh" <<RUN
echo \$\$ > "$dir/pid"
MOVARIX_VIDEO=terminal MOVARIX_TERMINAL_GRAPHICS=$kind MOVARIX_TRACE="$dir/trace" exec taskset -c $core "$build/programs/movarix" "$file"
RUN
taskset -c $((core + 1)) xterm -ti vt340 -geometry "${columns}x${rows}+0+0" \
    -e script -qfc "sh $dir/run.sh" "$dir/bytes" 2>/dev/null &
xterm=$!
for _ in $(seq 50); do [ -s "$dir/pid" ] && break; sleep 0.1; done
pid=$(cat "$dir/pid")
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sleep 2  # the start, and the first picture
m0=$(ticks "$pid"); x0=$(ticks "$xterm"); b0=$(stat -c %s "$dir/bytes")
sleep "$seconds"
m1=$(ticks "$pid"); x1=$(ticks "$xterm"); b1=$(stat -c %s "$dir/bytes")
hz=$(getconf CLK_TCK)
if [ -n "${MEASURE_SHOT:-}" ]; then import -window root -crop "$((columns * 6 + 8))x$((rows * 13 + 8))+0+0" "$MEASURE_SHOT"; fi
kill "$pid" 2>/dev/null || true
for _ in $(seq 50); do grep -q " terminal " "$dir/trace" 2>/dev/null && break; sleep 0.1; done
# The host's own count of screens handed over and drawn, over the whole run.
grep -o "terminal .*" "$dir/trace" || true
awk -v c="$columns" -v r="$rows" -v k="$kind" -v s="$seconds" -v hz="$hz" \
    -v m=$((m1 - m0)) -v x=$((x1 - x0)) -v b=$((b1 - b0)) \
    'BEGIN { printf "%dx%d %s: movarix %.1f%% of a core, xterm %.1f%%, %.0f bytes/s\n", c, r, k, 100 * m / hz / s, 100 * x / hz / s, b / s }'
