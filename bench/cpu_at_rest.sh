#!/usr/bin/env bash
# CPU use of Krelvo at rest: starts it in Xvfb, lets it settle, then reads the process's user+system
# time over ten seconds from /proc. Usage: bench/cpu_at_rest.sh [build-dir]  (default: build)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "$0")")/lib.sh"
build=$(realpath "${1:-build}")
seconds=10
SDL_AUDIODRIVER=dummy xvfb_script 1280x1024 "$build" "$seconds" <<'INNER'
build=$1 seconds=$2
# A program that never came up would count as perfectly quiet.
start_window "$build" ./krelvo Krelvo || exit 1
sleep 3
a=$(proc_ticks "$pid"); sleep "$seconds"; b=$(proc_ticks "$pid")
awk -v a="$a" -v b="$b" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
  'BEGIN { printf "CPU at rest over %d s: %.2f%% of one core\n", s, 100 * (b - a) / hz / s }'
kill "$pid"; wait "$pid" || true
INNER
