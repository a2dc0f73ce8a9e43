#!/usr/bin/env bash
# The command line's folders are layers too: app/sets/ (a sitemap set's files) includes
# nothing of app/ but its own, app/check/ (--check) only app/sets/ and its own, and
# neither includes the window. Fails naming each include that runs back up.
#   tests/app/folders_test.sh SOURCE_DIR
set -euo pipefail
root=$1
failed=0
checked=0
while IFS= read -r file; do
  folder=${file#"$root/app/"}
  folder=${folder%%/*}
  while IFS= read -r included; do
    case $folder:$included in
      sets:app/sets/* | check:app/sets/* | check:app/check/*) ;;
      *:app/* | *:window/* | *:Q*)
        echo "$file includes $included, above app/$folder/"
        failed=$((failed + 1))
        ;;
    esac
    checked=$((checked + 1))
  done < <(sed -nE 's/^#include [<"]([^">]+)[">].*/\1/p' "$file")
done < <(find "$root/app/sets" "$root/app/check" -name '*.h' -o -name '*.cc' -o -name '*.h.in' | sort)
if [ "$failed" -gt 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed ($checked includes)"
