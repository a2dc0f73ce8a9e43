#!/usr/bin/env bash
# Screenshots of the window under Xvfb with openbox, driven by the keyboard alone: compact
# mode, then editing mode after "Crea Sitemap" (F5) on the sample site, at the design's
# font and at larger ones (QT_FONT_DPI, as a desktop's font scaling sets it).
#   scripts/screenshots.sh BUILD_DIR OUT_DIR
# Needs xvfb, openbox, xdotool and imagemagick (not installed by deps.sh: a person's tool).
set -euo pipefail
build=$1
out=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1280x800x24 > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null || true' EXIT
sleep 1
openbox > /dev/null 2>&1 &
sleep 1
for dpi in 96 117 149; do
  QT_FONT_DPI=$dpi "$build/app/crear-sitemap" > /dev/null 2>&1 &
  app=$!
  sleep 2
  import -window root "$out/compact-$dpi.png"
  # The fields: the folder field is the third stop from "Crea Sitemap".
  xdotool key Tab && xdotool type --delay 5 "http://www.example.cat"
  xdotool key Tab Tab && xdotool type --delay 5 "$root/sample-site"
  import -window root "$out/filled-$dpi.png"
  xdotool key F5
  sleep 2
  import -window root "$out/done-box-$dpi.png"
  xdotool key Return
  sleep 1
  import -window root "$out/editing-$dpi.png"
  kill $app
  wait $app 2> /dev/null || true
done
