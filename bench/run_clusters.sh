#!/usr/bin/env bash
# The memory of alternates: find, then crear-sitemap-cli --alternates -o (split into
# children, outside the tree) on the cluster-only tree of make_tree --clusters (three
# language folders side by side, every page in a cluster of three), alternating, in the
# same run, every command pinned to the same cores.
#
#   [CORES=0-7] bench/run_clusters.sh [BUILD_DIR] [TREES_DIR] [REPETITIONS] [SIZES...]
#
# Prints a Markdown table of medians: seconds for each, the ratio to find, the
# alternates written, and the peak memory of the run.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args "300000" "$@"
cores=${CORES:-0-7}
pin=(taskset -c "$cores")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

base=(-q --server http://www.example.cat --alternates -o "$out/sitemap.xml" --output-url
  http://www.example.cat/sitemap.xml)
echo "cores $cores of $(nproc)"
echo "| items | find (s) | alternates -o (s) | ratio | alternates | peak (MB) |"
echo "|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  tree="$trees/c$n"
  make_tree_once "$n" "$tree" --clusters
  tree=$(realpath "$tree")
  find "$tree" -printf '%p %T@\n' > /dev/null  # warm the caches, pages included
  "${pin[@]}" "$cli" "${base[@]}" --dir "$tree"
  alternates=$(cat "$out"/sitemap-*.xml | grep -o "<xhtml:link" | wc -l)
  for f in find.t alt.t alt.m; do : > "$trees/$f"; done
  for _ in $(seq "$reps"); do
    measure "${pin[@]}" find "$tree" -printf '%p %T@\n' | cut -d' ' -f1 >> "$trees/find.t"
    read -r t m < <(measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree")
    echo "$t" >> "$trees/alt.t"
    echo "$m" >> "$trees/alt.m"
  done
  awk -v n="$n" -v f="$(median < "$trees/find.t")" -v a="$(median < "$trees/alt.t")" \
    -v m="$(median < "$trees/alt.m")" -v x="$alternates" 'BEGIN {
    printf "| %d | %.3f | %.3f | %.2f | %d | %.1f |\n", n, f, a, a / f, x, m / 1024 }'
done
