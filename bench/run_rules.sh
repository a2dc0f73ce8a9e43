#!/usr/bin/env bash
# The rules that read pages, against the floor: find, crear-sitemap-cli as it is by default,
# with --robots --canonical --redirects any, and with --lastmod page (the dates of the
# pages' heads), on the same warm trees, alternating, in the same run.
#
#   bench/run_rules.sh [BUILD_DIR] [TREES_DIR] [REPETITIONS] [SIZES...]
#
# Prints a Markdown table of medians: seconds for each, the ratios to find, the pages read,
# and the peak memory of both runs with the bound (twice the output plus 30 MB).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args "100000 1000000" "$@"

base=(-q --server http://www.example.cat)
rules=(--robots --canonical --redirects any)
dated=(--lastmod page)
echo "| items | pages | find (s) | default (s) | rules (s) | page dates (s) | default / find | rules / find | page dates / rules | default peak (MB) | rules peak (MB) | page dates peak (MB) | bound (MB) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  tree="$trees/t$n"
  make_tree_once "$n" "$tree"
  tree=$(realpath "$tree")  # find does not follow a tree that is a link
  pages=$(find "$tree" -name '*.htm*' | wc -l)
  find "$tree" -printf '%p %T@\n' > /dev/null  # warm the caches, pages included
  "$cli" "${base[@]}" --dir "$tree" "${rules[@]}" > /dev/null
  for f in find.t def.t def.m rules.t rules.m page.t page.m; do : > "$trees/$f"; done
  for _ in $(seq "$reps"); do
    measure find "$tree" -printf '%p %T@\n' | cut -d' ' -f1 >> "$trees/find.t"
    read -r t m < <(measure "$cli" "${base[@]}" --dir "$tree")
    echo "$t" >> "$trees/def.t"
    echo "$m" >> "$trees/def.m"
    read -r t m < <(measure "$cli" "${base[@]}" --dir "$tree" "${rules[@]}")
    echo "$t" >> "$trees/rules.t"
    echo "$m" >> "$trees/rules.m"
    read -r t m < <(measure "$cli" "${base[@]}" --dir "$tree" "${dated[@]}")
    echo "$t" >> "$trees/page.t"
    echo "$m" >> "$trees/page.m"
  done
  out_bytes=$(stat -c %s "$trees/out")
  awk -v n="$n" -v p="$pages" -v f="$(median < "$trees/find.t")" \
    -v d="$(median < "$trees/def.t")" -v r="$(median < "$trees/rules.t")" \
    -v dm="$(median < "$trees/def.m")" -v rm="$(median < "$trees/rules.m")" \
    -v g="$(median < "$trees/page.t")" -v gm="$(median < "$trees/page.m")" \
    -v o="$out_bytes" 'BEGIN {
    printf "| %d | %d | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f | %.1f |\n",
      n, p, f, d, r, g, d / f, r / f, g / r, dm / 1024, rm / 1024, gm / 1024, 2 * o / 1e6 + 30 }'
done
