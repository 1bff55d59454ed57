#!/usr/bin/env bash
# Times flidump --info over a collection: 10,000 small animations in one
# folder (FILES chooses another number), most of them sound, some refused,
# some with a bad frame, some cut off, some with a chunk the player reports,
# as an archive holds them. Each is inspected by the player's own reader and
# chunk walk. Goal: the whole folder in a few seconds, one core.
#
#   bench/info_bench.sh [FILES] [RUNS]     FILES defaults to 10000, RUNS to 5
#
# Pinned to one core (taskset; MOVARIX_BENCH_CORE chooses it, by default the
# last one). Uses the flidump of build/ (MOVARIX_BENCH_BUILD chooses another
# tree) and builds it there when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-10000}
runs=${2:-5}
build=${MOVARIX_BENCH_BUILD:-$root/build}
core=${MOVARIX_BENCH_CORE:-$(($(nproc) - 1))}
flidump=$build/tools/flidump/flidump
if [[ ! -x $flidump ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$build" --target flidump -j8 > /dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/movarix-info-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/anims" "$files" <<'PY'
import os, struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
def chunk(kind, data):
    data += b"\0" * (len(data) % 2)
    return struct.pack("<IH", 6 + len(data), kind) + data
def frame(chunks, magic=0xF1FA):
    body = b"".join(chunks)
    return struct.pack("<IHH8x", 16 + len(body), magic, len(chunks)) + body
def flick(frames, magic=0xAF11, width=320):
    body = b"".join(frames)
    head = struct.pack("<IHHHHHHHIH", 128 + len(body), magic, len(frames), width, 200, 8, 0, 5, 0, 0)
    return head + bytes(128 - len(head)) + body
def lc(line, pixels):  # one line of one copy packet
    return chunk(12, struct.pack("<HHBBB", line, 1, 1, 0, len(pixels)) + pixels)
palette = chunk(11, struct.pack("<HBB", 1, 0, 0) + bytes(i % 64 for i in range(768)))
for n in range(count):
    frames = [frame([palette, chunk(15, bytes(200))])] + [frame([lc(i, bytes([i] * 16))]) for i in range(8)]
    kind = n % 20
    if kind == 1:
        data = flick(frames, magic=0xAF12)  # an FLC
    elif kind == 2:
        data = flick(frames, width=640)
    elif kind == 3:
        frames[5] = frame([], magic=0x1234)
        data = flick(frames)
    elif kind == 4:
        data = flick(frames)[:-40]  # cut off
    elif kind == 5:
        frames[3] = frame([chunk(7, b"abcd")])
        data = flick(frames)
    else:
        data = flick(frames)
    with open(os.path.join(folder, f"anim{n:05d}.fli"), "wb") as f:
        f.write(data)
PY

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The median, printed with its label.
measure() {
  local label=$1
  shift
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    (cd "$work/anims" && taskset -c "$core" "$flidump" "$@" ./*.fli > "$work/out.txt") || [[ $? -eq 1 ]]
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf "%-18s %6s ms for %s files (median of %s runs, core %s)\n" "$label" \
    "$(printf '%s\n' "${times[@]}" | median)" "$files" "$runs" "$core"
}
measure "flidump --info" --info
echo "  verdicts: $(sed 's/^[^:]*: //; s/[;:].*//' "$work/out.txt" | sort | uniq -c | tr -s ' ' | paste -sd,)"
measure "flidump --info --json" --info --json
