#!/usr/bin/env bash
# "Carrega Xml", then "Carrega Xml" and "Grava Xml", of a 100 MB sitemap in the window
# (offscreen), through the buttons: the time and the peak memory against the file's size,
# each in a process of its own.
#   bench/run_pane.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build-release}
bench="$build/bench/pane_bench"
out=$(mktemp)
trap 'rm -f "$out" "$out.rss"' EXIT
echo "| 100 MB sitemap | time | peak memory | peak / file |"
echo "|---|---|---|---|"
for args in "100/0 load" "100/1 load and save"; do
  filter=${args%% *}
  QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%M' -o "$out.rss" \
    "$bench" "--benchmark_filter=BM_LoadAndSave/$filter/" --benchmark_format=csv > "$out" \
    2> /dev/null
  ms=$(awk -F, '/BM_LoadAndSave/ { printf "%.0f", $4 }' "$out")
  peak=$(($(cat "$out.rss") / 1024))
  echo "| ${args#* } | $ms ms | $peak MB | $(awk -v p="$peak" 'BEGIN { printf "%.1f", p / 100 }')x |"
done
