#!/usr/bin/env bash
# Writing a big site's sitemap as files against the floor: find, then crear-sitemap-cli
# writing FILE.xml (split into children of 50,000 entries and an index) and FILE.xml.gz
# (the same, each file gzip-compressed), on the same warm tree, alternating, in one run;
# then the peak memory of one run of each way of writing (standard output, split, gzip,
# the text format, one file with --no-split). Every command is pinned to CORES (default
# 0-7). Then the peaks with the set's other outputs (--html, --changes).
#
#   [CORES=0-7] bench/run_outputs.sh [BUILD_DIR] [TREES_DIR] [REPETITIONS] [ITEMS]
set -euo pipefail
build=$(realpath "${1:-build}")
trees=${2:-/tmp/crear-bench}
reps=${3:-3}
n=${4:-1000000}
cli="$build/app/crear-sitemap-cli"
tree="$trees/t$n"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$trees"
if [ ! -e "$tree.done" ]; then
  rm -rf "$tree"
  "$build/bench/make_tree" "$tree" "$n" 1
  touch "$tree.done"
fi
tree=$(realpath "$tree")  # find does not follow a tree that is a link

source "$(dirname "$0")/common.sh"

# The files lie outside the tree, so that no run lists another's; --output-url says where
# they are served.
cores=${CORES:-0-7}
run() {
  taskset -c "$cores" "$cli" -q --server http://www.example.cat --dir "$tree" --output-url "http://www.example.cat/$(basename "$2")" "$@"
}
find "$tree" -printf '%p %T@\n' > /dev/null  # warm the caches
run -o "$out/sitemap.xml"
: > "$out/find.t"; : > "$out/split.t"; : > "$out/gzip.t"
for _ in $(seq "$reps"); do
  seconds taskset -c "$cores" find "$tree" -printf '%p %T@\n' >> "$out/find.t"
  seconds run -o "$out/sitemap.xml" >> "$out/split.t"
  seconds run -o "$out/sitemap.xml.gz" >> "$out/gzip.t"
done
f=$(median < "$out/find.t"); s=$(median < "$out/split.t"); g=$(median < "$out/gzip.t")
children=$(ls "$out" | grep -c '^sitemap-[0-9]*\.xml$' || true)
echo "| items | find (s) | split (s) | ratio | split + gzip (s) | ratio | gzip / split | children |"
echo "|---|---|---|---|---|---|---|---|"
awk -v n="$n" -v f="$f" -v s="$s" -v g="$g" -v c="$children" \
  'BEGIN { printf "| %d | %.3f | %.3f | %.2f | %.3f | %.2f | %.2f | %d |\n", n, f, s, s / f, g, g / f, g / s, c }'

# Peak memory, one run each.
peak() {
  /usr/bin/time -f '%M' -o "$out/rss" taskset -c "$cores" "$cli" -q --server http://www.example.cat \
    --dir "$tree" --output-url "http://www.example.cat/$(basename -- "${2:-x}")" "$@" > "$out/stdout.xml"
  awk '{ printf "%.0f", $1 / 1024 }' "$out/rss"
}
echo
echo "| items | standard output (MB) | split (MB) | split + gzip (MB) | text (MB) | text + gzip (MB) | --no-split + gzip (MB) |"
echo "|---|---|---|---|---|---|---|"
p1=$(peak); p2=$(peak -o "$out/sitemap.xml"); p3=$(peak -o "$out/sitemap.xml.gz")
p4=$(peak -o "$out/sitemap.txt"); p5=$(peak -o "$out/sitemap.txt.gz")
p6=$(peak --no-split -o "$out/one.xml.gz")
echo "| $n | $p1 | $p2 | $p3 | $p4 | $p5 | $p6 |"

# With the other outputs of the set: the page for people, the changes against the set the
# runs above left (so that every URL is compared), and all of them at once.
echo
echo "| items | --html (MB) | --changes (MB) | --changes, text (MB) | --html --changes (MB) | the same + gzip (MB) |"
echo "|---|---|---|---|---|---|"
q1=$(peak -o "$out/h.xml" --html "$out/m.html")
q2=$(peak -o "$out/sitemap.xml" --changes "$out/c.txt")
q3=$(peak -o "$out/sitemap.txt" --changes "$out/ct.txt")
q4=$(peak -o "$out/sitemap.xml" --changes "$out/c2.txt" --html "$out/m2.html")
q5=$(peak -o "$out/sitemap.xml.gz" --changes "$out/c3.txt" --html "$out/m3.html")
echo "| $n | $q1 | $q2 | $q3 | $q4 | $q5 |"
