#!/usr/bin/env bash
# Wakeups of Krelvo at rest: starts it in Xvfb (dummy audio driver), lets it settle, then sums the
# voluntary and involuntary context switches of every thread from /proc/<pid>/task/*/status over ten
# seconds, and prints them per thread and in all, per second.
#   Usage: bench/wakeups_at_rest.sh [build-dir]   (default: build)
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${KRELVO_REST_SECONDS:-10}
inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<'INNER'
set -euo pipefail
build=$1 seconds=$2
cd "$build"
./krelvo 2>/dev/null & pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
# Wait for the window, then give start-up (the audio device, the library dialog) time to finish.
shown=""
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Krelvo$' >/dev/null 2>&1 && { shown=1; break; }
  sleep 0.1
done
# A program that never came up would count as perfectly quiet.
[ -n "$shown" ] || { echo "no Krelvo window from $build/krelvo" >&2; exit 1; }
sleep 3
kill -0 $pid 2>/dev/null || { echo "krelvo ended during start-up" >&2; exit 1; }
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
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$inner" "$build" "$seconds"
