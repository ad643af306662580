#!/usr/bin/env bash
# CPU of Krelvo while drawing in full screen at 2× on a 1920×1080 screen, against the plain window
# at 1× on the same screen, under the same scripted xdotool strokes over the same board pixels, in
# one Xvfb. User+system time is read from /proc/<pid>/stat over the strokes; medians over rounds.
#   Usage: bench/cpu_fullscreen.sh [build-dir]   (default: build)
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${KRELVO_DRAW_ROUNDS:-5}
inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<'INNER'
set -euo pipefail
build=$1 rounds=$2
hz=$(getconf CLK_TCK)
script=$(mktemp)
trap 'rm -f "$script"' EXIT

# Strokes with the left button across the board, one move every 4 ms, 12 rows, in board pixels
# placed on the screen at origin (ox, oy) and scale k.
strokes() {
  local ox=$1 oy=$2 k=$3
  for y in $(seq 30 34 404); do
    echo "mousemove $((ox + 30 * k)) $((oy + y * k))"
    echo "mousedown 1"
    for x in $(seq 34 4 770); do
      echo "mousemove $((ox + x * k)) $((oy + (y + (x / 4) % 3) * k))"
      echo "sleep 0.004"
    done
    echo "mouseup 1"
  done
}

# Runs Krelvo with the given options, strokes, prints "cpu-percent seconds".
measure() {
  local full=$1 pid wid=""
  (cd "$build" && exec ./krelvo $([ "$full" = 1 ] && echo --fullscreen)) 2>/dev/null & pid=$!
  for _ in $(seq 200); do
    wid=$(xdotool search --onlyvisible --name '^Krelvo$' 2>/dev/null | head -1) && [ -n "$wid" ] && break
    sleep 0.05
  done
  [ -n "$wid" ] || { kill $pid; return 1; }
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  if [ "$full" = 1 ]; then strokes 160 60 2 >"$script"; else strokes "$X" "$Y" 1 >"$script"; fi
  local a t0 b t1
  a=$(awk '{print $14 + $15}' /proc/$pid/stat); t0=$(date +%s.%N)
  xdotool "$script"
  b=$(awk '{print $14 + $15}' /proc/$pid/stat); t1=$(date +%s.%N)
  kill $pid; wait $pid 2>/dev/null || true
  awk -v a="$a" -v b="$b" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%.2f %.1f\n", 100 * (b - a) / hz / (t1 - t0), t1 - t0 }'
}

ws="" fs=""
for round in $(seq "$rounds"); do
  read -r w wt < <(measure 0)
  read -r f ft < <(measure 1)
  printf "round %d: window 1× %5.2f%% of a core over %.1f s, full screen 2× %5.2f%% over %.1f s\n" "$round" "$w" "$wt" "$f" "$ft"
  ws="$ws $w" fs="$fs $f"
done
median() { echo "$@" | tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
awk -v w="$(median $ws)" -v f="$(median $fs)" -v n="$rounds" 'BEGIN {
  printf "CPU while drawing, medians of %d rounds: window 1× %.2f%%, full screen 2× %.2f%% of a core; full screen/window %.2f\n",
    n, w, f, f / w }'
INNER
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash "$inner" "$build" "$rounds"
