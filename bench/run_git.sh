#!/usr/bin/env bash
# The cost of dates from git history against the walk itself: a generated repository of
# FILES files and COMMITS commits (git fast-import), then find, crear-sitemap-cli with file
# times, and crear-sitemap-cli --lastmod git on its work tree, alternating, in one run.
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
run() { "$cli" -q --server http://www.example.cat --dir "$repo/site" "$@"; }

t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
find "$repo/site" -printf '%p %T@\n' > /dev/null
run --lastmod git > /dev/null
for _ in $(seq "$reps"); do
  seconds find "$repo/site" -printf '%p %T@\n' >> "$t/find"
  seconds run >> "$t/mtime"
  seconds run --lastmod git >> "$t/git"
done
f=$(median < "$t/find"); m=$(median < "$t/mtime"); g=$(median < "$t/git")
echo "| files | commits | find (s) | mtime (s) | git (s) | git pass (s) | git pass / walk |"
echo "|---|---|---|---|---|---|---|"
awk -v n="$files" -v c="$commits" -v f="$f" -v m="$m" -v g="$g" \
  'BEGIN { printf "| %d | %d | %.3f | %.3f | %.3f | %.3f | %.2f |\n", n, c, f, m, g, g - m, (g - m) / m }'
