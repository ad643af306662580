#!/usr/bin/env bash
# What Krelvo's chalk sound costs and how soon it sounds on PipeWire. Starts a private PipeWire
# (with WirePlumber and pipewire-pulse, on a private D-Bus session bus, as the calling user, in a
# folder of its own) with a null sink as the default sink, then:
#  - counts the server's wakeups (voluntary and involuntary context switches of every thread of
#    pipewire and pipewire-pulse) over 10 s without Krelvo, over the 1.5 s after a chalk press
#    while the device lingers open, and over 10 s once Krelvo rests again (Krelvo in Xvfb);
#  - runs BM_PressToSink of bench/bench_sound through SDL's PulseAudio driver (pipewire-pulse)
#    and its PipeWire driver: how long a press takes to reach the sink, heard on its monitor, with
#    the device open and after a rest of KRELVO_REST_MS (3000 by default; WirePlumber suspends an
#    idle sink after 5 s).
#   Usage: bench/pipewire_press_latency.sh [build-dir]   (default: build)
# Needs pipewire, pipewire-pulse, wireplumber, dbus (dbus-run-session), pulseaudio-utils (pactl,
# parecord), xvfb and xdotool.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "$0")")/lib.sh"
build=$(realpath "${1:-build}")
seconds=${KRELVO_REST_SECONDS:-10}
for tool in pipewire pipewire-pulse wireplumber dbus-run-session pactl parecord xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime" "$work/home"

inner=$work/inner.sh
cat >"$inner" <<'INNER'
set -euo pipefail
source "$1"
build=$2 seconds=$3 work=$4
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
pipewire 2>"$work/pipewire.log" & pids+=($!)
pw=$!
sleep 0.5
wireplumber 2>"$work/wireplumber.log" & pids+=($!)
pipewire-pulse 2>"$work/pipewire-pulse.log" & pids+=($!)
pwp=$!
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl load-module module-null-sink sink_name=krelvo_null >/dev/null
pactl set-default-sink krelvo_null
sleep 1
pactl info | grep -E '^(Server Name|Default Sink)' || { echo "PipeWire did not start:" >&2; cat "$work"/*.log >&2; exit 1; }

ticks() { proc_ticks "$1" 2>/dev/null || echo 0; }
# Wakeups a second of the server (both processes) over $1 seconds, and its share of one core.
rate() {
  local a b ta tb
  a=$(( $(proc_switches "$pw") + $(proc_switches "$pwp") )) ta=$(( $(ticks "$pw") + $(ticks "$pwp") ))
  sleep "$1"
  b=$(( $(proc_switches "$pw") + $(proc_switches "$pwp") )) tb=$(( $(ticks "$pw") + $(ticks "$pwp") ))
  awk -v a="$a" -v b="$b" -v ta="$ta" -v tb="$tb" -v s="$1" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.0f wakeups/s, %.2f %% CPU", (b - a) / s, 100 * (tb - ta) / hz / s }'
}
streams() {
  local list
  list=$(pactl list short sink-inputs 2>/dev/null | wc -l)
  echo "${list} playback stream(s)"
}
# xvfb-run is a POSIX shell script, which drops exported bash functions: the Xvfb side sources them.
helpers=$work/helpers.sh
{ declare -f ticks rate streams; echo "pw=$pw pwp=$pwp seconds=$seconds"; } >"$helpers"

sleep 2
echo "server alone: $(rate "$seconds"); $(streams)"

for driver in pulseaudio pipewire; do
  echo "== SDL's $driver driver"
  SDL_AUDIODRIVER=$driver xvfb_script 1280x1024 "$build" "$helpers" <<'IN_XVFB'
    source "$2"
    start_window "$1" ./krelvo Krelvo || { echo "no Krelvo window" >&2; exit 1; }
    trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
    sleep 5
    echo "Krelvo untouched: server $(rate "$seconds"); $(streams)"
    xdotool mousemove --window "$wid" 300 200 click 1
    echo "the 1.5 s after a press, the device open: server $(rate 1.5); $(streams)"
    sleep 2
    echo "Krelvo at rest again: server $(rate "$seconds"); $(streams)"
IN_XVFB
  KRELVO_SINK_RECORDER="parecord --device=krelvo_null.monitor --raw --format=s16le --channels=1 --rate=48000 --latency-msec=5" \
    SDL_AUDIODRIVER=$driver "$build/bench/bench_sound" --benchmark_filter=BM_PressToSink 2>/dev/null |
    grep -E 'BM_PressToSink' || echo "bench_sound did not run"
done
INNER
dbus-run-session -- bash "$inner" "$bench_lib" "$build" "$seconds" "$work" 2> >(grep -v 'Failed to set fd limit' >&2)
