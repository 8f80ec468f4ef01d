#!/usr/bin/env bash
# The borderless window moves when it is pressed where no widget takes the
# press (here the background), and stays put when a widget takes it (the
# close button), under a real X server with a window manager. Runs on a
# 1920 x 1080 display of its own with a window manager:
#   scripts/private-display --window-manager -- window_drag.sh PREVIEW_EXECUTABLE
# DRAG_PAINT_TIMEOUT (seconds, default 30) bounds the wait for the window.
set -euo pipefail
preview=$1
: "${DISPLAY:?run on a display of its own: scripts/private-display --window-manager -- $0 ...}"

data=$(mktemp -d)
shown=""
trap 'kill $shown 2>/dev/null || true; rm -rf "$data"' EXIT

# Seconds the window may take to come up and paint on a busy machine.
paint_timeout=${DRAG_PAINT_TIMEOUT:-30}

"$preview" --view main --exit-after $((paint_timeout * 1000 + 30000)) --data-folder "$data" >"$data/said" &
shown=$!
# The preview says when its first frame is presented, just before its event
# loop starts taking the presses this test makes.
window=""
deadline=$((SECONDS + paint_timeout))
while [ $SECONDS -lt $deadline ] && kill -0 "$shown" 2>/dev/null; do
  if grep -q '^painted main$' "$data/said"; then
    window=$(xdotool search --name '^DayZ Kestrelmor$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
  fi
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: the window did not come up and paint within ${paint_timeout} s" >&2; exit 1; }
# The window manager places the window once it is mapped.
sleep 0.5

position() { xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x "," y }'; }
drag() {
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.3
  xdotool mousemove $(($1 + 20)) $(($2 + 10))
  sleep 0.2
  xdotool mousemove $(($1 + 100)) $(($2 + 50))
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}

start=$(position)
[ "$start" = "480,270" ] || { echo "FAIL: the window starts at $start, expected 480,270" >&2; exit 1; }
# The background at window (400, 30) is the screen's (880, 300).
drag 880 300
moved=$(position)
[ "$moved" = "580,320" ] || { echo "FAIL: a drag on the background left the window at $moved, expected 580,320" >&2; exit 1; }
# The close button at window (940, 10).
drag $((580 + 940)) $((320 + 10))
kept=$(position)
[ "$kept" = "$moved" ] || { echo "FAIL: a drag on the close button moved the window to $kept" >&2; exit 1; }
echo "ok: background drag moved the window to $moved; close button drag kept it"
