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
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target" "$scratch/findings"
  echo "== fuzz_$target for ${seconds}s"
  status=0
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/findings/" "$scratch/$target" "$here/corpus/$target" \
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
