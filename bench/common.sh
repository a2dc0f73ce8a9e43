# Sourced by the benchmark scripts.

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
