#!/usr/bin/env bash
# The cost of dates from git history against the walk itself: a generated repository of
# FILES files and COMMITS commits (git fast-import), then find, git's own
# `git log --first-parent --raw`, crear-sitemap-cli with file times, crear-sitemap-cli
# --lastmod git with no cache (a first run), and the same with the cache warm after one more
# commit, alternating, in one run, every command pinned to CORES (default 0-7).
#
#   bench/run_git.sh [BUILD_DIR] [REPOS_DIR] [REPETITIONS] [FILES] [COMMITS]
set -euo pipefail
build=$(realpath "${1:-build}")
repos=${2:-/tmp/crear-bench}
reps=${3:-3}
files=${4:-100000}
commits=${5:-5000}
cli="$build/app/crear-sitemap-cli"
repo="$repos/git-$files-$commits"
if [ ! -e "$repo.done" ]; then
  rm -rf "$repo"
  git init -q "$repo"
  # The first commit adds every file (100 to a folder); each later one changes 20 of them.
  awk -v files="$files" -v commits="$commits" 'BEGIN {
    srand(1)
    for (c = 1; c <= commits; c++) {
      printf "commit refs/heads/main\ncommitter bench <bench@example.org> %d +0000\n", 1500000000 + c * 3600
      printf "data 7\ncommit\n"
      n = (c == 1) ? files : 20
      for (i = 0; i < n; i++) {
        f = (c == 1) ? i : int(rand() * files)
        content = "page " f " of commit " c
        printf "M 100644 inline site/d%d/p%d.html\ndata %d\n%s\n", int(f / 100), f, length(content), content
      }
    }
  }' | git -C "$repo" fast-import --quiet
  git -C "$repo" checkout -q -f main
  touch "$repo.done"
fi

source "$(dirname "$0")/common.sh"
cores=${CORES:-0-7}
pin=(taskset -c "$cores")
run() { "${pin[@]}" "$cli" -q --server http://www.example.cat --dir "$repo/site" "$@"; }
# One more commit, as a site's next build brings: a page changed.
next_commit() {
  local n=$(( $(git -C "$repo" rev-list --count HEAD) + 1 ))
  echo "changed again, commit $n" > "$repo/site/d0/p0.html"
  git -C "$repo" -c user.name=bench -c user.email=bench@example.org commit -q -a -m "commit $n"
}

t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
find "$repo/site" -printf '%p %T@\n' > /dev/null
git -C "$repo" log --first-parent --raw > /dev/null
run --lastmod git > /dev/null  # the cache, warm
for _ in $(seq "$reps"); do
  seconds "${pin[@]}" find "$repo/site" -printf '%p %T@\n' >> "$t/find"
  seconds "${pin[@]}" git -C "$repo" log --first-parent --raw >> "$t/log"
  seconds run >> "$t/mtime"
  seconds run --lastmod git --no-cache >> "$t/git"
  next_commit
  seconds run --lastmod git >> "$t/cached"
done
f=$(median < "$t/find"); l=$(median < "$t/log"); m=$(median < "$t/mtime")
g=$(median < "$t/git"); c=$(median < "$t/cached")
echo "cores $cores of $(nproc)"
echo "| files | commits | find (s) | git log (s) | mtime (s) | git, first run (s) | git, one commit later (s) | first / git log | later / mtime |"
echo "|---|---|---|---|---|---|---|---|---|"
awk -v n="$files" -v k="$commits" -v f="$f" -v l="$l" -v m="$m" -v g="$g" -v c="$c" \
  'BEGIN { printf "| %d | %d | %.3f | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f |\n", n, k, f, l, m, g, c, g / l, c / m }'
