#!/usr/bin/env bash
# What Krelvo at rest costs a real sound server. Starts a private PulseAudio with a null sink (as
# the calling user, in a folder of its own), counts the server's wakeups over ten seconds without
# Krelvo, then with Krelvo running in Xvfb on that server: once untouched since start-up, and once
# after a chalk press has played out. Wakeups are the voluntary and involuntary context switches of
# every server thread, from /proc/<pid>/task/*/status; each stage also lists the server's playback
# streams and whether each is corked.
#   Usage: bench/pulse_wakeups_at_rest.sh [build-dir]   (default: build)
# Needs pulseaudio and pulseaudio-utils (pactl, parecord), xvfb and xdotool. Last, it runs
# BM_PressToSound and BM_PressToSink of bench/bench_sound on the same server: how long a press waits
# for the device, and until the sink plays it, with the device open and closed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "$0")")/lib.sh"
build=$(realpath "${1:-build}")
seconds=${KRELVO_REST_SECONDS:-10}
for tool in pulseaudio pactl xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
mkdir -m 700 "$work/runtime" "$work/home"
socket="$work/runtime/native"
pa_pid=""
cleanup() {
  [ -n "$pa_pid" ] && kill "$pa_pid" 2>/dev/null && wait "$pa_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A root account needs no --system here: the server only warns, and talks to nobody else.
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --use-pid-file=no --disable-shm=yes --log-target=stderr \
  -L "module-null-sink sink_name=krelvo_null" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" 2>"$work/pulse.log" &
pa_pid=$!
export PULSE_SERVER="unix:$socket"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start:" >&2; cat "$work/pulse.log" >&2; exit 1; }

# Wakeups a second of process $1 over $seconds, and its share of one core.
rate() {
  local a b ta tb
  a=$(proc_switches "$1") ta=$(proc_ticks "$1" 2>/dev/null || echo 0)
  sleep "$seconds"
  b=$(proc_switches "$1") tb=$(proc_ticks "$1" 2>/dev/null || echo 0)
  awk -v a="$a" -v b="$b" -v ta="$ta" -v tb="$tb" -v s="$seconds" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f wakeups/s, %.2f %% CPU", (b - a) / s, 100 * (tb - ta) / hz / s }'
}
streams() {
  local list
  list=$(pactl list sink-inputs 2>/dev/null | grep -E '^\s*Corked:' | sed 's/^\s*//' | tr '\n' ' ')
  echo "${list:-none}"
}

sleep 2
echo "server alone: $(rate "$pa_pid"); playback streams: $(streams)"

helpers=$(mktemp -p "$work")
declare -f rate streams >"$helpers"
echo "seconds=$seconds" >>"$helpers"
xvfb_script 1280x1024 "$build" "$seconds" "$pa_pid" "$helpers" <<'INNER'
build=$1 seconds=$2 pa_pid=$3
source "$4"
SDL_AUDIODRIVER=pulseaudio start_window "$build" ./krelvo Krelvo ||
  { echo "no Krelvo window from $build/krelvo" >&2; exit 1; }
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
# Start-up (the audio device, the library dialog) and a device kept briefly after it has settled.
sleep 5
kill -0 "$pid" 2>/dev/null || { echo "krelvo ended during start-up" >&2; exit 1; }
echo "Krelvo untouched: server $(rate "$pa_pid"); Krelvo $(rate "$pid"); playback streams: $(streams)"
# One chalk press on the board (the white chalk is held at start), then rest again.
xdotool mousemove --window "$wid" 300 200 click 1
sleep 5
echo "Krelvo after a press: server $(rate "$pa_pid"); Krelvo $(rate "$pid"); playback streams: $(streams)"
INNER

# What a press waits for its first samples on this server, with the device open and with it
# closed (opened again by the press); then until they reach the sink, heard on its monitor.
SDL_AUDIODRIVER=pulseaudio "$build/bench/bench_sound" --benchmark_filter=BM_PressToSound 2>/dev/null |
  grep -E 'BM_PressToSound' || echo "bench_sound did not run"
KRELVO_SINK_RECORDER="parecord --device=krelvo_null.monitor --raw --format=s16le --channels=1 --rate=48000 --latency-msec=5" \
  SDL_AUDIODRIVER=pulseaudio "$build/bench/bench_sound" --benchmark_filter=BM_PressToSink 2>/dev/null |
  grep -E 'BM_PressToSink' || echo "bench_sound did not run"
