#!/usr/bin/env bash
# CPU of Krelvo while drawing in full screen at 2× on a 1920×1080 screen, against the plain window
# at 1× on the same screen, under the same scripted xdotool strokes over the same board pixels, in
# one Xvfb. User+system time is read from /proc/<pid>/stat over the strokes; medians over rounds.
#   Usage: bench/cpu_fullscreen.sh [build-dir]   (default: build)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "$0")")/lib.sh"
build=$(realpath "${1:-build}")
rounds=${KRELVO_DRAW_ROUNDS:-5}
SDL_AUDIODRIVER=dummy xvfb_script 1920x1080 "$build" "$rounds" <<'INNER'
build=$1 rounds=$2
hz=$(getconf CLK_TCK)
script=$(mktemp)
trap 'rm -f "$script"' EXIT

# Runs Krelvo in full screen (1) or not (0), strokes over the board (at 2× from (160, 60) in full
# screen), prints "cpu-percent seconds".
measure() {
  local full=$1 pid wid cmd=./krelvo
  if [ "$full" = 1 ]; then cmd="./krelvo --fullscreen"; fi
  start_window "$build" "$cmd" Krelvo || return 1
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  if [ "$full" = 1 ]; then strokes 160 60 2 >"$script"; else strokes "$X" "$Y" 1 >"$script"; fi
  local a t0 b t1
  a=$(proc_ticks "$pid"); t0=$(date +%s.%N)
  xdotool "$script"
  b=$(proc_ticks "$pid"); t1=$(date +%s.%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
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
awk -v w="$(median $ws)" -v f="$(median $fs)" -v n="$rounds" 'BEGIN {
  printf "CPU while drawing, medians of %d rounds: window 1× %.2f%%, full screen 2× %.2f%% of a core; full screen/window %.2f\n",
    n, w, f, f / w }'
INNER
