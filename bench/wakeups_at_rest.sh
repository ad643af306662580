#!/usr/bin/env bash
# Wakeups of Krelvo at rest: starts it in Xvfb (dummy audio driver), lets it settle, then sums the
# voluntary and involuntary context switches of every thread from /proc/<pid>/task/*/status over ten
# seconds, and prints them per thread and in all, per second.
#   Usage: bench/wakeups_at_rest.sh [build-dir]   (default: build)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "$0")")/lib.sh"
build=$(realpath "${1:-build}")
seconds=${KRELVO_REST_SECONDS:-10}
SDL_AUDIODRIVER=dummy xvfb_script 1280x1024 "$build" "$seconds" <<'INNER'
build=$1 seconds=$2
# Wait for the window, then give start-up (the audio device, the library dialog) time to finish.
# A program that never came up would count as perfectly quiet.
start_window "$build" ./krelvo Krelvo || { echo "no Krelvo window from $build/krelvo" >&2; exit 1; }
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
sleep 3
kill -0 "$pid" 2>/dev/null || { echo "krelvo ended during start-up" >&2; exit 1; }
# One line per thread: tid name switches.
snapshot() {
  for t in /proc/$pid/task/*; do
    [ -r "$t/status" ] || continue
    awk -v tid="${t##*/}" -v name="$(tr ' ' '_' <"$t/comm")" '
      /^voluntary_ctxt_switches/ { v = $2 }
      /^nonvoluntary_ctxt_switches/ { n = $2 }
      END { print tid, name, v + n }' "$t/status"
  done
}
a=$(snapshot)
sleep "$seconds"
b=$(snapshot)
awk -v s="$seconds" '
  NR == FNR { before[$1] = $3; next }
  { d = $3 - ($1 in before ? before[$1] : 0); total += d
    printf "  thread %-8s %-16s %8.1f /s\n", $1, $2, d / s }
  END { printf "wakeups at rest over %d s: %.1f context switches a second in all\n", s, total / s }
' <(echo "$a") <(echo "$b")
INNER
