#!/usr/bin/env bash
# --help, the README's option table, and the bash, zsh and fish completions list the same
# options (the manual page has a test of its own).
#   tests/app/options_lists_test.sh CLI ROOT
set -euo pipefail
cli=$1
root=$2
help=$("$cli" --help | grep -E '^  -' | grep -oE -- '(^  |, )--?[a-z][a-z-]*' |
  sed -E 's/^(  |, )//' | sort -u)
# The option table: the rows between its header and the next blank line, first column.
readme=$(awk '/^\| option \| meaning \|/ { on = 1; next } on && /^$/ { exit } on' \
  "$root/README.md" | sed 's/\\|/ /g' | cut -d'|' -f2 | grep -oE -- '`--?[a-z][a-z-]*' | tr -d '`' | sort -u)
zsh=$(grep -E "^  " "$root/packaging/completion/_crear-sitemap-cli" | sed -E 's/\[.*//' |
  grep -oE -- '--?[a-z][a-z-]*' | sort -u)
bash=$(awk "/local options='/ { on = 1 } on { print } on && /'\$/ { exit }" \
  "$root/packaging/completion/crear-sitemap-cli" | sed "s/.*options='//; s/'//" |
  grep -oE -- '--?[a-z][a-z-]*' | sort -u)
fish=$(grep -E '^complete' "$root/packaging/completion/crear-sitemap-cli.fish" |
  grep -oE -- ' -(s|l) [a-z][a-z-]*' | sed -E 's/ -s /-/; s/ -l /--/' | sort -u)
failed=0
for name in readme bash zsh fish; do
  if [ "$help" != "${!name}" ]; then
    echo "--help and $name list different options:"
    diff <(echo "$help") <(echo "${!name}") | sed "s/^</  --help only:/; s/^>/  $name only:/"
    failed=$((failed + 1))
  fi
done
echo "$((4 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
