#!/usr/bin/env bash
# CPU of Krelvo while drawing continuously, against a plain Qt widget that repaints its whole 800x480
# image 60 times a second (bench/full_repaint.cpp), under the same scripted xdotool strokes in one
# Xvfb. Each program's user+system time is read from /proc/<pid>/stat over the strokes, per thread
# too. The same widget without its repaints shows what taking the input alone costs, and showing
# only each dab, at once, what the least drawing costs. KRELVO_BEFORE=<dir> measures the krelvo in
# that folder as well, in the same rounds, for a before/after under the same load.
# The ratios are taken inside each round, whose programs run back to back, and the median of those
# is the figure: a machine whose load drifts between rounds moves both sides of a round alike. The
# rounds alternate the order, Krelvo first then last, so a drift inside a round does not always
# favour the same side. Then, in the same X server, bench/input_latency times 150 moves' ink
# (KRELVO_LATENCY_SAMPLES, 0 for none), so the CPU and the latency figures come from one run.
#   Usage: bench/cpu_drawing.sh [build-dir]   (default: build)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "$0")")/lib.sh"
build=$(realpath "${1:-build}")
ref=${KRELVO_FULL_REPAINT:-$build/bench/full_repaint}
rounds=${KRELVO_DRAW_ROUNDS:-5}
SDL_AUDIODRIVER=dummy xvfb_script 1280x1024 "$build" "$ref" "$rounds" "${KRELVO_LATENCY_SAMPLES:-150}" "${KRELVO_BEFORE:-}" <<'INNER'
build=$1 ref=$2 rounds=$3 samples=$4 before=${5:-}
hz=$(getconf CLK_TCK)
script=$(mktemp)
trap 'rm -f "$script"' EXIT

# a/b to three places, 0 when b is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

# CPU ticks of every thread of a process: "name ticks" lines.
threads() {
  for t in /proc/$1/task/*; do
    [ -r "$t/stat" ] || continue
    echo "$(tr ' ' '_' <"$t/comm") $(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')"
  done | sort
}

# Runs one program: waits for its window, strokes, prints "cpu-percent seconds", and its threads'
# share on stderr.
measure() {
  local dir=$1 cmd=$2 title=$3 label=${4:-$3}
  local pid wid
  # The benchmark fails rather than measure nothing.
  start_window "$dir" "$cmd" "$title" || return 1
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  strokes "$X" "$Y" >"$script"
  local a t0 b t1 ta tb
  ta=$(threads $pid)
  a=$(awk '{print $14 + $15}' /proc/$pid/stat); t0=$(date +%s.%N)
  xdotool "$script"
  b=$(awk '{print $14 + $15}' /proc/$pid/stat); t1=$(date +%s.%N)
  tb=$(threads $pid)
  kill $pid; wait $pid 2>/dev/null || true
  awk -v hz="$hz" -v s="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" -v title="$label" '
    NR == FNR { before[$1] += $2; next }
    { after[$1] += $2 }
    END { for (n in after) printf "  %s thread %-16s %5.2f%%\n", title, n, 100 * (after[n] - before[n]) / hz / s }
  ' <(echo "$ta") <(echo "$tb") >&2
  awk -v a="$a" -v b="$b" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%.2f %.1f\n", 100 * (b - a) / hz / (t1 - t0), t1 - t0 }'
}

krelvo() { read -r k kt < <(measure "$build" ./krelvo Krelvo); }
yardsticks() {
  b=0
  [ -z "$before" ] || read -r b bt < <(measure "$before" ./krelvo Krelvo Krelvo-before)
  read -r r rt < <(measure "$(dirname "$ref")" "./$(basename "$ref")" FullRepaint)
  read -r i it < <(measure "$(dirname "$ref")" "./$(basename "$ref") --no-repaint" FullRepaint InputAlone)
  read -r d dt < <(measure "$(dirname "$ref")" "./$(basename "$ref") --dab-only" FullRepaint DabOnly)
}
ks="" rs="" is="" ds="" bs="" kr="" ki="" br="" bi=""
for round in $(seq "$rounds"); do
  if [ $((round % 2)) = 1 ]; then krelvo; yardsticks; else yardsticks; krelvo; fi
  printf "round %d: Krelvo %5.2f%% of a core over %.1f s, before %5.2f%%, full repaint %5.2f%% over %.1f s, input alone %5.2f%%, dab only %5.2f%%; Krelvo/full repaint %.2f, Krelvo/input alone %.2f\n" \
    "$round" "$k" "$kt" "$b" "$r" "$rt" "$i" "$d" "$(ratio "$k" "$r")" "$(ratio "$k" "$i")"
  ks="$ks $k" rs="$rs $r" is="$is $i" ds="$ds $d" bs="$bs $b"
  kr="$kr $(ratio "$k" "$r")" ki="$ki $(ratio "$k" "$i")"
  br="$br $(ratio "$b" "$r")" bi="$bi $(ratio "$b" "$i")"
done
# Medians over the rounds: a round disturbed by other work on the machine does not count.
awk -v k="$(median $ks)" -v r="$(median $rs)" -v i="$(median $is)" -v d="$(median $ds)" -v n="$rounds" 'BEGIN {
  printf "CPU while drawing, medians of %d rounds: Krelvo %.2f%%, full repaint %.2f%%, input alone %.2f%%, dab only %.2f%% of a core\n", n, k, r, i, d }'
echo "ratios within a round, median (range): Krelvo/full repaint $(median $kr) ($(range $kr)), Krelvo/input alone $(median $ki) ($(range $ki))"
[ -z "$before" ] ||
  echo "before: median $(median $bs)%; before/full repaint $(median $br) ($(range $br)), before/input alone $(median $bi) ($(range $bi))"
if [ "$samples" -gt 0 ]; then
  echo "ink latency, moves 20-40 ms apart:"
  "$build/bench/input_latency" "$samples" "$build" ./krelvo
fi
INNER
