# shellcheck shell=bash
# The shell benchmarks' shared pieces; each script sources this file by its path.
#
#   in_xvfb SIZE COMMAND...       runs COMMAND in a fresh Xvfb of SIZE (WxH) pixels, 24 bits, no TCP.
#   xvfb_script SIZE ARG... <<'INNER'
#                                 runs the bash script read from stdin as in_xvfb does, ARGs its $1,
#                                 $2..., under set -euo pipefail and with this file sourced again by
#                                 its path: xvfb-run is a POSIX shell script and drops exported bash
#                                 functions. bench_lib holds that path for other inner scripts.
#   start_window DIR COMMAND TITLE
#                                 starts COMMAND (split on spaces) in DIR in the background and waits
#                                 for its visible window titled TITLE; sets pid and wid. A program
#                                 that ends or shows no window within 10 s is started again, twice at
#                                 most; after that its last words go to stderr and it returns 1.
#   strokes OX OY [K]             prints an xdotool script of 12 strokes with the left button across
#                                 the 800x480 board placed at (OX, OY) on the screen at scale K (1).
#   proc_ticks PID                user+system time of a process in clock ticks, from /proc/PID/stat.
#   proc_switches PID             voluntary and involuntary context switches of all its threads.
#   median NUMBER...              the median of the numbers.
#   range NUMBER...               "lowest-highest" of the numbers, two decimals each.

bench_lib=$(realpath "${BASH_SOURCE[0]}")

in_xvfb() {
  local size=$1
  shift
  xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" "$@"
}

# The script deletes its file as soon as bash has it open, so none is left behind however the run
# ends.
xvfb_script() {
  local size=$1 script status=0
  shift
  script=$(mktemp)
  { echo "set -euo pipefail; source $(printf %q "$bench_lib"); rm -f -- \"\$0\""; cat; } >"$script"
  in_xvfb "$size" bash "$script" "$@" || status=$?
  rm -f "$script"
  return "$status"
}

start_window() {
  local dir=$1 cmd=$2 title=$3 attempt errors status
  errors=$(mktemp)
  wid=""
  for attempt in 1 2 3; do
    # shellcheck disable=SC2086 # the command's words are its program and options
    (cd "$dir" && exec $cmd) 2>"$errors" &
    pid=$!
    for _ in $(seq 200); do
      wid=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1) && [ -n "$wid" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "$wid" ] && break
    kill "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    echo "no window for $title (attempt $attempt, exit status $status); its last words:" >&2
    tail -n 5 "$errors" >&2
  done
  rm -f "$errors"
  [ -n "$wid" ]
}

# Strokes with the left button across the board, one move every 4 ms, 12 rows, top to bottom.
strokes() {
  local ox=$1 oy=$2 k=${3:-1} x y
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

# The name in /proc/PID/stat is cut away first: it may hold spaces.
proc_ticks() {
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' /proc/"$1"/stat
}

proc_switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

median() {
  echo "$@" | tr ' ' '\n' | grep . | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

range() {
  echo "$@" | tr ' ' '\n' | grep . | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'
}
