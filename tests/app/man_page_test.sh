#!/usr/bin/env bash
# The manual page lists exactly the options that --help lists.
#   tests/app/man_page_test.sh CLI MANPAGE
set -euo pipefail
cli=$1
page=$2

# Options at the start of a help line: "  -o, --output FILE", "  --on-error abort|...".
from_help=$("$cli" --help | grep -E '^  -' | grep -oE -- '(^  |, )--?[a-z][a-z-]*' |
  sed -E 's/^(  |, )//' | sort -u)
# Options of the page's tagged paragraphs: the line after each .TP, roff escapes removed.
from_page=$(awk 'tagged { print; tagged = 0 } /^\.TP/ { tagged = 1 }' "$page" |
  sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/"//g; s/^\.[A-Z]+ //' |
  grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | sed -E 's/^[ ,]//' | sort -u)

if [ "$from_help" != "$from_page" ]; then
  echo "The manual page and --help list different options:"
  diff <(echo "$from_help") <(echo "$from_page") | sed 's/^</  --help only:/; s/^>/  page only:/'
  exit 1
fi
echo "1 passed, 0 failed"
