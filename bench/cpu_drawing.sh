#!/usr/bin/env bash
# CPU of Krelvo while drawing continuously, against a plain Qt widget that repaints its whole 800x480
# image 60 times a second (bench/full_repaint.cpp), under the same scripted xdotool strokes. The
# same widget without its repaints shows what taking the input alone costs, and showing only each
# dab, at once, what the least drawing costs. KRELVO_BEFORE=<dir> measures the krelvo in that folder
# as well, for a before/after.
#
# Krelvo and each yardstick run at the same time, each in an Xvfb of its own with its own xdotool
# playing the same strokes: on a shared or virtual machine the time a wakeup costs can move by 2x
# from one minute to the next (the same program, with the same number of context switches, reads
# 1 % of a core in one run and 4 % in the next), and a pair measured together meets the same
# machine. The programs swap displays every round. Each program's CPU time is read from the
# scheduler (/proc/<pid>/task/*/schedstat, nanoseconds on the CPU), over the strokes; its threads'
# shares go to stderr. The figure is the median over the rounds of each pair's ratio.
#
# Then, in one of the same X servers, bench/input_latency times 150 moves' ink
# (KRELVO_LATENCY_SAMPLES, 0 for none), so the CPU and the latency figures come from one run.
#   Usage: bench/cpu_drawing.sh [build-dir]   (default: build; KRELVO_DRAW_ROUNDS, default 5)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "$0")")/lib.sh"
build=$(realpath "${1:-build}")
ref=$(realpath "${KRELVO_FULL_REPAINT:-$build/bench/full_repaint}")
rounds=${KRELVO_DRAW_ROUNDS:-5}
samples=${KRELVO_LATENCY_SAMPLES:-150}
before=${KRELVO_BEFORE:+$(realpath "$KRELVO_BEFORE")}
export SDL_AUDIODRIVER=dummy

work=$(mktemp -d)
servers=()
cleanup() {
  for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Two X servers, each on the first free display number, which it names once it takes connections.
displays=()
for _ in 1 2; do
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  servers+=($!)
  read -r -t 10 -u "$fd" number || { echo "Xvfb did not start" >&2; exit 1; }
  exec {fd}<&-
  displays+=(":$number")
done

# Nanoseconds on the CPU of each thread of a process: "name ns" lines.
threads() {
  local t
  for t in "/proc/$1/task/"*; do
    [ -r "$t/schedstat" ] || continue
    echo "$(tr ' ' '_' <"$t/comm") $(cut -d' ' -f1 "$t/schedstat")"
  done | sort
}
total() { awk '{ s += $2 } END { print s + 0 }'; }

# Starts a program on a display and waits for its window (start_window: a program that shows none
# is started again, twice at most, and the benchmark fails after that rather than measure nothing);
# the program's pid goes to the file named by $4 and its strokes to $4.strokes.
start() {
  local display=$1 dir=$2 cmd=$3 out=$4 title=$5
  # shellcheck disable=SC2034 # the geometry xdotool prints, kept local
  local pid wid X Y WIDTH HEIGHT SCREEN WINDOW
  DISPLAY=$display start_window "$dir" "$cmd" "$title" || return 1
  eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$wid")"
  strokes "$X" "$Y" >"$out.strokes"
  echo "$pid" >"$out"
}

# Runs Krelvo (from folder $1) and a yardstick ($2 in folder $3, labelled $4) at once, one on each
# display, and prints "krelvo-percent yardstick-percent seconds"; `swap` puts Krelvo on the second.
# The yardstick's window is found by the title $6 (FullRepaint unless given).
pair() {
  local kdir=$1 ycmd=$2 ydir=$3 label=$4 swap=$5 ytitle=${6:-FullRepaint}
  local kd=${displays[0]} yd=${displays[1]}
  [ "$swap" = 0 ] || { kd=${displays[1]}; yd=${displays[0]}; }
  start "$kd" "$kdir" ./krelvo "$work/k" Krelvo
  start "$yd" "$ydir" "$ycmd" "$work/y" "$ytitle"
  local kp yp
  kp=$(cat "$work/k") yp=$(cat "$work/y")
  sleep 2
  local t0 t1
  threads "$kp" >"$work/ka"
  threads "$yp" >"$work/ya"
  t0=$(date +%s.%N)
  DISPLAY=$kd xdotool "$work/k.strokes" &
  local kx=$!
  DISPLAY=$yd xdotool "$work/y.strokes"
  wait $kx
  threads "$kp" >"$work/kb"
  threads "$yp" >"$work/yb"
  t1=$(date +%s.%N)
  kill "$kp" "$yp"
  wait "$kp" "$yp" 2>/dev/null || true
  local s
  s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  for side in "Krelvo k" "$label y"; do
    # shellcheck disable=SC2086 # a name and a letter
    set -- $side
    awk -v s="$s" -v title="$1" '
      NR == FNR { before[$1] += $2; next }
      { after[$1] += $2 }
      END { for (n in after) printf "  %s thread %-16s %5.2f%%\n", title, n, (after[n] - before[n]) / s / 1e7 }
    ' "$work/$2a" "$work/$2b" >&2
  done
  awk -v k="$(($(total <"$work/kb") - $(total <"$work/ka")))" \
    -v y="$(($(total <"$work/yb") - $(total <"$work/ya")))" -v s="$s" \
    'BEGIN { printf "%.2f %.2f %.1f\n", k / s / 1e7, y / s / 1e7, s }'
}

# a/b to three places, 0 when b is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

refdir=$(dirname "$ref") refcmd=./$(basename "$ref")
ks="" rs="" is="" ds="" bs="" kr="" ki="" kd="" kb=""
for round in $(seq "$rounds"); do
  swap=$((round % 2 == 0))
  read -r k1 r t < <(pair "$build" "$refcmd" "$refdir" FullRepaint $swap)
  read -r k2 i _ < <(pair "$build" "$refcmd --no-repaint" "$refdir" InputAlone $swap)
  read -r k3 d _ < <(pair "$build" "$refcmd --dab-only" "$refdir" DabOnly $swap)
  line=$(printf "round %d: over %.1f s, Krelvo %5.2f%% beside full repaint %5.2f%% (%.2f), %5.2f%% beside input alone %5.2f%% (%.2f), %5.2f%% beside dab only %5.2f%% (%.2f)" \
    "$round" "$t" "$k1" "$r" "$(ratio "$k1" "$r")" "$k2" "$i" "$(ratio "$k2" "$i")" "$k3" "$d" "$(ratio "$k3" "$d")")
  if [ -n "$before" ]; then
    # The earlier build stands in for the yardstick: the pair is Krelvo beside Krelvo-before.
    read -r k4 b _ < <(pair "$build" ./krelvo "$before" Krelvo-before $swap Krelvo)
    line="$line, beside the earlier build $(printf "%5.2f%% (%.2f)" "$b" "$(ratio "$b" "$k4")")"
    bs="$bs $b" kb="$kb $(ratio "$b" "$k4")"
  fi
  echo "$line"
  ks="$ks $k1 $k2 $k3" rs="$rs $r" is="$is $i" ds="$ds $d"
  kr="$kr $(ratio "$k1" "$r")" ki="$ki $(ratio "$k2" "$i")" kd="$kd $(ratio "$k3" "$d")"
done
awk -v k="$(median "$ks")" -v r="$(median "$rs")" -v i="$(median "$is")" -v d="$(median "$ds")" -v n="$rounds" 'BEGIN {
  printf "CPU while drawing, medians of %d rounds: Krelvo %.2f%%, full repaint %.2f%%, input alone %.2f%%, dab only %.2f%% of a core\n", n, k, r, i, d }'
echo "ratios of each pair measured together, median (range): Krelvo/full repaint $(median "$kr") ($(range "$kr")), Krelvo/input alone $(median "$ki") ($(range "$ki")), Krelvo/dab only $(median "$kd") ($(range "$kd"))"
[ -z "$before" ] || echo "the earlier build: median $(median "$bs")%; earlier/Krelvo $(median "$kb") ($(range "$kb"))"
if [ "$samples" -gt 0 ]; then
  echo "ink latency, moves 20-40 ms apart:"
  DISPLAY=${displays[0]} "$build/bench/input_latency" "$samples" "$build" ./krelvo
fi
