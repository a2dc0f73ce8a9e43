#!/usr/bin/env bash
# The whole run against the floor: crear-sitemap-cli and `find DIR -printf '%p %T@\n'` on the
# same warm synthetic trees, alternating, in the same run.
#
#   bench/run_whole.sh [BUILD_DIR] [TREES_DIR] [REPETITIONS] [SIZES...]
#
# Prints a Markdown table of medians: seconds for each, their ratio, microseconds per item,
# the output's size, peak memory, and the memory bound (twice the output plus 30 MB).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args "10000 100000 1000000" "$@"

echo "| items | find (s) | crear-sitemap-cli (s) | ratio | us/item | output (MB) | peak (MB) | bound (MB) |"
echo "|---|---|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  tree="$trees/t$n"
  make_tree_once "$n" "$tree"
  tree=$(realpath "$tree")  # find does not follow a tree that is a link
  find "$tree" -printf '%p %T@\n' > /dev/null  # warm the caches
  "$cli" -q --server http://www.example.cat --dir "$tree" > /dev/null
  : > "$trees/find.t"
  : > "$trees/cli.t"
  : > "$trees/cli.m"
  for _ in $(seq "$reps"); do
    measure find "$tree" -printf '%p %T@\n' | cut -d' ' -f1 >> "$trees/find.t"
    read -r t m < <(measure "$cli" -q --server http://www.example.cat --dir "$tree")
    echo "$t" >> "$trees/cli.t"
    echo "$m" >> "$trees/cli.m"
  done
  out_bytes=$(stat -c %s "$trees/out")
  f=$(median < "$trees/find.t")
  c=$(median < "$trees/cli.t")
  m=$(median < "$trees/cli.m")
  awk -v n="$n" -v f="$f" -v c="$c" -v m="$m" -v o="$out_bytes" 'BEGIN {
    printf "| %d | %.3f | %.3f | %.2f | %.2f | %.1f | %.1f | %.1f |\n",
      n, f, c, c / f, c / n * 1e6, o / 1e6, m / 1024, 2 * o / 1e6 + 30 }'
done
