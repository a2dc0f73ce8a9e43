#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60) from the corpus
# kept in the repository. New inputs found go to a scratch folder, not into the corpus.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(url_entry filters build_correct_path field_reader text_decoding)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCREAR_SITEMAP_FUZZ=ON -DCREAR_SITEMAP_WINDOW=OFF \
  -DCREAR_SITEMAP_TESTS=OFF -DCREAR_SITEMAP_BENCH=OFF > /dev/null
cmake --build "$build"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  echo "== fuzz_$target for ${seconds}s"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch/$target" "$root/tests/fuzz/corpus/$target" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|INFO: seed corpus|==[0-9]+==|.*property broken|SUMMARY)' || true
  if ls "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* > /dev/null 2>&1; then
    echo "fuzz_$target found a failing input:" "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* 2>/dev/null
    cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$root/" 2>/dev/null || true
    exit 1
  fi
done
