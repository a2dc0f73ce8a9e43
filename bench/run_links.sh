#!/usr/bin/env bash
# Alternates and images against the floor: find, crear-sitemap-cli by default, and
# crear-sitemap-cli with --alternates --images (which read every page's body), on the same
# warm trees made with make_tree --links, alternating, in the same run, every command
# pinned to the same cores.
#
#   bench/run_links.sh [BUILD_DIR] [TREES_DIR] [REPETITIONS] [SIZES...]
#
# CORES (default 0-7) sets the cores, as taskset takes them. Prints a Markdown table of
# medians: seconds for each, the ratios to find, the pages with links, the entries' images
# and alternates written, and the peak memory of both runs.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args "100000 1000000" "$@"
cores=${CORES:-0-7}
pin=(taskset -c "$cores")

base=(-q --server http://www.example.cat --protocol 0.9)
links=(--alternates --images)
echo "cores $cores of $(nproc)"
echo "| items | clustered pages | find (s) | default (s) | links (s) | default / find | links / find | images | alternates | default peak (MB) | links peak (MB) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  tree="$trees/l$n"
  make_tree_once "$n" "$tree" --links
  clustered=$( (grep -rl --include="*.htm*" hreflang "$tree" || true) | wc -l)
  find "$tree" -printf '%p %T@\n' > /dev/null  # warm the caches, pages included
  "${pin[@]}" "$cli" "${base[@]}" --dir "$tree" "${links[@]}" > "$trees/links.xml"
  images=$( (grep -o "<image:image>" "$trees/links.xml" || true) | wc -l)
  alternates=$( (grep -o "<xhtml:link" "$trees/links.xml" || true) | wc -l)
  for f in find.t def.t def.m links.t links.m; do : > "$trees/$f"; done
  for _ in $(seq "$reps"); do
    measure "${pin[@]}" find "$tree" -printf '%p %T@\n' | cut -d' ' -f1 >> "$trees/find.t"
    read -r t m < <(measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree")
    echo "$t" >> "$trees/def.t"
    echo "$m" >> "$trees/def.m"
    read -r t m < <(measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree" "${links[@]}")
    echo "$t" >> "$trees/links.t"
    echo "$m" >> "$trees/links.m"
  done
  awk -v n="$n" -v p="$clustered" -v f="$(median < "$trees/find.t")" \
    -v d="$(median < "$trees/def.t")" -v l="$(median < "$trees/links.t")" \
    -v dm="$(median < "$trees/def.m")" -v lm="$(median < "$trees/links.m")" \
    -v i="$images" -v a="$alternates" 'BEGIN {
    printf "| %d | %d | %.3f | %.3f | %.3f | %.2f | %.2f | %d | %d | %.1f | %.1f |\n",
      n, p, f, d, l, d / f, l / f, i, a, dm / 1024, lm / 1024 }'
done
