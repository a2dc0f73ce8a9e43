#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60) from the corpus
# kept in the repository. New inputs found go to a scratch folder, not into the corpus.
# Fails when a fuzzer exits non-zero or leaves any finding (crash, leak, timeout, oom, ...),
# which is copied to the repository's root to be looked at.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]   (the targets are listed in targets.txt)
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-fuzz"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < "$here/targets.txt"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCREAR_SITEMAP_FUZZ=ON -DCREAR_SITEMAP_WINDOW=OFF \
  -DCREAR_SITEMAP_TESTS=OFF -DCREAR_SITEMAP_BENCH=OFF -DCREAR_SITEMAP_WERROR=ON > /dev/null
cmake --build "$build"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Hostile page shapes, each read once by the page targets under a limit of memory and time
# that a parse regressing to the square of the page's length breaks (they took seconds to
# minutes and gigabytes before the parse was bounded). Made here: too big to keep.
# $1: what each input starts with for the target (a byte, or an empty first line).
hostile_pages() {
  local dir=$scratch/hostile-$2 start=$1
  mkdir -p "$dir"
  local head='<!DOCTYPE html><html><head><title>x</title>'
  { printf '%s%s</head><body>' "$start" "$head"; printf '<div>%.0s' $(seq 100000); } \
    > "$dir/nested-div"
  { printf '%s%s</head><body>' "$start" "$head"; seq -f '<b class=c%g>x' 30000 | tr -d '\n'; } \
    > "$dir/unclosed-b-classes"
  { printf '%s%s<template>' "$start" "$head"; printf '<b>%.0s' $(seq 20000); } \
    > "$dir/unclosed-b-in-template"
  { printf '%s%s<meta' "$start" "$head"; seq -f ' a%g=v' 40000 | tr -d '\n'; printf '>'; } \
    > "$dir/many-attributes"
  { printf '%s%s</head><body>' "$start" "$head"; printf '<div><img src=a.png>%.0s' $(seq 20000); } > "$dir/img-in-nested-div"
  echo "$dir"
}
for pair in page_head:x page_links: page_stream:; do
  target=${pair%%:*}
  [[ " ${targets[*]} " == *" $target "* ]] || continue
  echo "== fuzz_$target on hostile page shapes"
  inputs=$(hostile_pages "${pair#*:}" "$target")
  if [ "$target" = page_links ]; then
    for f in "$inputs"/*; do printf '\n' | cat - "$f" > "$f.tmp" && mv "$f.tmp" "$f"; done
  fi
  if ! "$build/tests/fuzz/fuzz_$target" -rss_limit_mb=512 -timeout=5 "$inputs"/* \
    > "$scratch/log" 2>&1; then
    echo "fuzz_$target failed on a hostile page; its last lines:"
    tail -n 30 "$scratch/log"
    exit 1
  fi
done

for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target" "$scratch/findings"
  echo "== fuzz_$target for ${seconds}s"
  status=0
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -rss_limit_mb=1024 -timeout=10 -artifact_prefix="$scratch/findings/" "$scratch/$target" "$here/corpus/$target" \
    > "$scratch/log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|INFO: seed corpus|==[0-9]+==|.*property broken|SUMMARY)' \
    "$scratch/log" || true
  findings=("$scratch"/findings/*)
  if [ "$status" -ne 0 ] || [ -e "${findings[0]}" ]; then
    echo "fuzz_$target failed (exit status $status); its last lines:"
    tail -n 30 "$scratch/log"
    if [ -e "${findings[0]}" ]; then
      cp "${findings[@]}" "$root/"
      echo "findings copied to $root:" "${findings[@]##*/}"
    fi
    exit 1
  fi
done
