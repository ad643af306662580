#!/bin/sh
# Runs a test under openbox in the X server of the run: starts it, waits until it manages the
# screen (it names its check window on the root window), runs the command, and stops it again.
#   with_window_manager.sh COMMAND [ARGS...]
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1))
  if [ "$i" -gt 200 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "openbox does not manage the screen" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.05
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
