# Sourced by the benchmark scripts.

# The tree scripts' arguments: BUILD_DIR TREES_DIR REPETITIONS SIZES..., with the default
# sizes given first: `bench_args "100000 1000000" "$@"` sets build, trees, reps, sizes
# and cli, and makes the trees' folder.
bench_args() {
  local default_sizes=$1
  shift
  build=$(realpath "${1:-build}")
  trees=${2:-/tmp/crear-bench}
  reps=${3:-5}
  shift $(( $# < 3 ? $# : 3 ))
  sizes=("$@")
  # shellcheck disable=SC2206
  [ ${#sizes[@]} -eq 0 ] && sizes=($default_sizes)
  cli="$build/app/crear-sitemap-cli"
  mkdir -p "$trees"
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command with its output thrown away; prints the seconds it took, or stops the
# script when it fails, so that no failure is timed as a result.
seconds() {
  local s e
  s=$(date +%s%N)
  "$@" > /dev/null || { echo "failed: $*" >&2; exit 1; }
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 ))" | awk '{ printf "%.4f\n", $1 / 1e6 }'
}

# Runs a command with output to $trees/out; prints "seconds peak_kb".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$trees/rss" "$@" > "$trees/out"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$trees/rss")" | awk '{ printf "%.4f %d\n", $1 / 1e6, $2 }'
}

# Makes the synthetic tree of $1 items at $2 once (a marker says it is complete), with
# make_tree's further flags after them (--links).
make_tree_once() {
  local n=$1 tree=$2
  shift 2
  if [ ! -e "$tree.done" ]; then
    rm -rf "$tree"
    "$build/bench/make_tree" "$tree" "$n" 1 "$@"
    touch "$tree.done"
  fi
}
