#!/usr/bin/env bash
# CPU use of Krelvo at rest: starts it in Xvfb, lets it settle, then reads the process's user+system
# time over ten seconds from /proc. Usage: bench/cpu_at_rest.sh [build-dir]  (default: build)
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=10
inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<INNER
set -euo pipefail
cd "$build"
./krelvo & pid=\$!
sleep 3
ticks() { awk '{print \$14 + \$15}' /proc/\$pid/stat; }
a=\$(ticks); sleep $seconds; b=\$(ticks)
hz=\$(getconf CLK_TCK)
awk -v a=\$a -v b=\$b -v hz=\$hz -v s=$seconds 'BEGIN { printf "CPU at rest over %d s: %.2f%% of one core\n", s, 100 * (b - a) / hz / s }'
kill \$pid; wait \$pid || true
INNER
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" bash "$inner"
