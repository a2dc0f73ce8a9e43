#!/usr/bin/env bash
# Dates by content against the run that reads the same bodies for their images: find,
# crear-sitemap-cli --images, and crear-sitemap-cli --lastmod content on its first run (no
# dates file) and on a later one (every digest compared with its record), all writing
# -o outside the tree, on the same warm trees made with make_tree --links, alternating, in
# the same run, every command pinned to the same cores.
#
#   bench/run_content.sh [BUILD_DIR] [TREES_DIR] [REPETITIONS] [SIZES...]
#
# CORES (default 0-7) sets the cores, as taskset takes them. Prints a Markdown table of
# medians: seconds for each, the ratio of each content run to the images run, and the peak
# memory of each.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args "100000 1000000" "$@"
cores=${CORES:-0-7}
pin=(taskset -c "$cores")

out="$trees/content-out"
mkdir -p "$out"
base=(-q --server http://www.example.cat --protocol 0.9 --output-url
  http://www.example.cat/sitemap.xml -o "$out/sitemap.xml")
echo "cores $cores of $(nproc)"
echo "| items | find (s) | images (s) | content, first (s) | content, later (s) | first / images | later / images | images peak (MB) | first peak (MB) | later peak (MB) |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  tree="$trees/l$n"
  make_tree_once "$n" "$tree" --links
  find "$tree" -printf '%p %T@\n' > /dev/null  # warm the caches, pages included
  for f in find.t img.t img.m first.t first.m later.t later.m; do : > "$trees/$f"; done
  for _ in $(seq "$reps"); do
    measure "${pin[@]}" find "$tree" -printf '%p %T@\n' | cut -d' ' -f1 >> "$trees/find.t"
    read -r t m < <(measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree" --images)
    echo "$t" >> "$trees/img.t"
    echo "$m" >> "$trees/img.m"
    rm -f "$out/sitemap.xml.dates"
    read -r t m < <(measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree" --lastmod content)
    echo "$t" >> "$trees/first.t"
    echo "$m" >> "$trees/first.m"
    read -r t m < <(measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree" --lastmod content)
    echo "$t" >> "$trees/later.t"
    echo "$m" >> "$trees/later.m"
  done
  awk -v n="$n" -v f="$(median < "$trees/find.t")" -v i="$(median < "$trees/img.t")" \
    -v a="$(median < "$trees/first.t")" -v b="$(median < "$trees/later.t")" \
    -v im="$(median < "$trees/img.m")" -v am="$(median < "$trees/first.m")" \
    -v bm="$(median < "$trees/later.m")" 'BEGIN {
    printf "| %d | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.1f | %.1f | %.1f |\n",
      n, f, i, a, b, a / i, b / i, im / 1024, am / 1024, bm / 1024 }'
done
