#!/usr/bin/env bash
# The walk on a pool of threads against the floor: find, the bare walker (bench/bare_walk:
# getdents64 and fstatat on as many threads as cores, nothing else) and crear-sitemap-cli
# at --jobs 1, 2 and the default, then find and the default restricted to two cores
# (taskset -c 0,1), then the page rules (--robots --canonical --redirects any) at the
# default; on the same warm trees, alternating, in the same run. Everything but the
# two-core runs is pinned to CORES (default 0-7). The bare walker runs twice: as it is,
# and reading what the redirection test reads (every page under 256 bytes).
#
#   [CORES=0-7] [SHAPE=small] bench/run_jobs.sh [BUILD_DIR] [TREES_DIR] [REPETITIONS] [SIZES...]
#
# SHAPE=small takes the trees of make_tree --small (many small folders, small pages, names
# that need escaping) instead of the mixed ones. Prints a Markdown table of medians
# (seconds, and each as a ratio to find in the same conditions; the default also to both
# bare walkers), the microseconds per item at the default, and the peak memory at the
# default with the bound (twice the output plus 30 MB).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args "10000 100000 1000000" "$@"

base=(-q --server http://www.example.cat)
two=(taskset -c 0,1)
cores=${CORES:-0-7}
pin=(taskset -c "$cores")
threads=$(taskset -c "$cores" nproc)
bare="$build/bench/bare_walk"
echo "Cores: $(nproc), runs pinned to $cores ($threads)."
echo
echo "| items | find (s) | bare (s) | bare, reads (s) | --jobs 1 | --jobs 2 | default | default / bare | default / bare, reads | find, 2 cores (s) | default, 2 cores | rules, default | us/item | peak (MB) | bound (MB) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  if [ "${SHAPE:-}" = small ]; then
    tree="$trees/s$n"
    make_tree_once "$n" "$tree" --small
  else
    tree="$trees/t$n"
    make_tree_once "$n" "$tree"
  fi
  tree=$(realpath "$tree")  # find does not follow a tree that is a link
  find "$tree" -printf '%p %T@\n' > /dev/null  # warm the caches, pages included
  "$cli" "${base[@]}" --dir "$tree" --robots --canonical --redirects any > /dev/null
  runs=(find bare bareread j1 j2 jn find2 jn2 rules)
  for r in "${runs[@]}"; do : > "$trees/$r.t"; done
  : > "$trees/jn.m"
  for _ in $(seq "$reps"); do
    measure "${pin[@]}" find "$tree" -printf '%p %T@\n' | cut -d' ' -f1 >> "$trees/find.t"
    measure "${pin[@]}" "$bare" "$tree" "$threads" | cut -d' ' -f1 >> "$trees/bare.t"
    measure "${pin[@]}" "$bare" "$tree" "$threads" --read-small 2> /dev/null |
      cut -d' ' -f1 >> "$trees/bareread.t"
    measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree" --jobs 1 | cut -d' ' -f1 >> "$trees/j1.t"
    measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree" --jobs 2 | cut -d' ' -f1 >> "$trees/j2.t"
    read -r t m < <(measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree")
    echo "$t" >> "$trees/jn.t"
    echo "$m" >> "$trees/jn.m"
    out_bytes=$(stat -c %s "$trees/out")
    measure "${two[@]}" find "$tree" -printf '%p %T@\n' | cut -d' ' -f1 >> "$trees/find2.t"
    measure "${two[@]}" "$cli" "${base[@]}" --dir "$tree" | cut -d' ' -f1 >> "$trees/jn2.t"
    measure "${pin[@]}" "$cli" "${base[@]}" --dir "$tree" --robots --canonical --redirects any |
      cut -d' ' -f1 >> "$trees/rules.t"
  done
  awk -v n="$n" -v o="$out_bytes" -v m="$(median < "$trees/jn.m")" \
    -v f="$(median < "$trees/find.t")" -v b="$(median < "$trees/bare.t")" \
    -v br="$(median < "$trees/bareread.t")" -v j1="$(median < "$trees/j1.t")" \
    -v j2="$(median < "$trees/j2.t")" -v jn="$(median < "$trees/jn.t")" \
    -v f2="$(median < "$trees/find2.t")" -v jn2="$(median < "$trees/jn2.t")" \
    -v r="$(median < "$trees/rules.t")" 'BEGIN {
    printf "| %d | %.3f | %.3f | %.3f | %.3f (%.2f) | %.3f (%.2f) | %.3f (%.2f) | %.2f | %.2f | %.3f | %.3f (%.2f) | %.3f (%.2f) | %.2f | %.1f | %.1f |\n",
      n, f, b, br, j1, j1 / f, j2, j2 / f, jn, jn / f, jn / b, jn / br, f2, jn2, jn2 / f2, r, r / f, jn / n * 1e6,
      m / 1024, 2 * o / 1e6 + 30 }'
done
