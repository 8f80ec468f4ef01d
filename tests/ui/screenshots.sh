#!/usr/bin/env bash
# Photographs the real launcher window in every view: launcher-preview shows
# one view, ImageMagick's import takes the window's area. The pictures go to
# OUTPUT_FOLDER for people to look at; the test fails when a view does not
# come up or stays blank. Runs on a 1920 x 1080 display of its own:
#   scripts/private-display -- screenshots.sh PREVIEW_EXECUTABLE OUTPUT_FOLDER
# SCREENSHOT_PAINT_TIMEOUT (seconds, default 30) bounds the wait per view.
set -euo pipefail
preview=$1
output=$2
mkdir -p "$output"
: "${DISPLAY:?run on a display of its own: scripts/private-display -- $0 ...}"

# Seconds a view may take to come up and paint; a slow or busy machine needs
# long, and a view that stays blank costs this much before it fails.
paint_timeout=${SCREENSHOT_PAINT_TIMEOUT:-30}

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Standard deviation of the picture's pixels; a blank window has about 0.
spread_of() { convert "$1" -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0; }
is_blank() { awk -v s="$1" 'BEGIN { exit !(s < 0.02) }'; }

failures=0
for view in main menu progress status message cause wrong-folder error about nickname; do
  said="$data/$view.out"
  "$preview" --view "$view" --exit-after $((paint_timeout * 1000 + 20000)) --data-folder "$data" >"$said" &
  shown=$!
  deadline=$((SECONDS + paint_timeout))
  # The preview says when the view's first frame is presented; the window
  # must also be mapped for the picture to show it.
  painted=no
  while [ $SECONDS -lt $deadline ]; do
    if grep -q "^painted $view\$" "$said" &&
      [[ "$(xwininfo -root -tree 2>/dev/null)" == *'"DayZ Kestrelmor"'* ]]; then
      painted=yes
      break
    fi
    kill -0 "$shown" 2>/dev/null || break
    sleep 0.1
  done
  picture="$output/$view.png"
  spread=0
  if [ "$painted" = yes ]; then
    # The frame can reach the screen a moment after it was presented (the
    # window manager, an exposure): photograph until it shows or time is up.
    # A 1920 x 1080 screen gives the 960 x 540 window at (480, 270).
    while :; do
      import -window root -crop 960x540+480+270 +repage "$picture"
      spread=$(spread_of "$picture")
      if ! is_blank "$spread" || [ $SECONDS -ge $deadline ]; then
        break
      fi
      sleep 0.2
    done
  fi
  kill "$shown" 2>/dev/null || true
  wait "$shown" 2>/dev/null || true
  if [ "$painted" != yes ] || [ ! -s "$picture" ]; then
    echo "FAIL $view: the window did not come up and paint within ${paint_timeout} s" >&2
    failures=$((failures + 1))
    continue
  fi
  if is_blank "$spread"; then
    echo "FAIL $view: the picture is blank (deviation $spread)" >&2
    failures=$((failures + 1))
  else
    echo "ok   $view -> $picture"
  fi
done
exit "$failures"
