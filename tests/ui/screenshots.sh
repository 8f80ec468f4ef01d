#!/usr/bin/env bash
# Photographs the real launcher window in every view: launcher-preview shows
# one view, ImageMagick's import takes the window's area. The pictures go to
# OUTPUT_FOLDER for people to look at; the test fails when a view does not
# come up or comes up blank. Runs on a 1920 x 1080 display of its own:
#   scripts/private-display -- screenshots.sh PREVIEW_EXECUTABLE OUTPUT_FOLDER
set -euo pipefail
preview=$1
output=$2
mkdir -p "$output"
: "${DISPLAY:?run on a display of its own: scripts/private-display -- $0 ...}"

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

failures=0
for view in main menu progress status message wrong-folder error about nickname; do
  "$preview" --view "$view" --exit-after 20000 --data-folder "$data" >/dev/null &
  shown=$!
  # Wait until the window is mapped, then give it a moment to paint.
  mapped=no
  for _ in $(seq 100); do
    if [[ "$(xwininfo -root -tree 2>/dev/null)" == *'"DayZ Kestrelmor"'* ]]; then
      mapped=yes
      break
    fi
    sleep 0.1
  done
  sleep 0.5
  picture="$output/$view.png"
  if [ "$mapped" = yes ]; then
    # A 1920 x 1080 screen gives the 960 x 540 window at (480, 270).
    import -window root -crop 960x540+480+270 +repage "$picture"
  fi
  kill "$shown" 2>/dev/null || true
  wait "$shown" 2>/dev/null || true
  if [ "$mapped" != yes ] || [ ! -s "$picture" ]; then
    echo "FAIL $view: the window did not come up" >&2
    failures=$((failures + 1))
    continue
  fi
  spread=$(convert "$picture" -format '%[fx:standard_deviation]' info:)
  if awk -v s="$spread" 'BEGIN { exit !(s < 0.02) }'; then
    echo "FAIL $view: the picture is blank (deviation $spread)" >&2
    failures=$((failures + 1))
  else
    echo "ok   $view -> $picture"
  fi
done
exit "$failures"
