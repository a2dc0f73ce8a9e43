#!/usr/bin/env bash
# The engine's folders are layers: a file includes the engine only from its own folder or
# a folder below it, in the order ARCHITECTURE.md draws, and never the window or the
# programs. Fails naming each include that runs back up.
#   tests/engine/layers_test.sh SOURCE_DIR
set -euo pipefail
root=$1
layers=(protocol urls rules history settings pages walk run)
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
failed=0
checked=0
while IFS= read -r file; do
  folder=${file#"$root/engine/"}
  folder=${folder%%/*}
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "$file: in no layer of the engine"
    failed=$((failed + 1))
    continue
  fi
  while IFS= read -r included; do
    case $included in
      engine/*/*)
        other=${included#engine/}
        other=${other%%/*}
        if [ "$(rank "$other")" -gt "$own" ] || [ "$(rank "$other")" -lt 0 ]; then
          echo "$file includes $included, a layer above $folder/"
          failed=$((failed + 1))
        fi
        ;;
      engine/*) echo "$file includes $included, in no layer"; failed=$((failed + 1)) ;;
      app/* | window/* | Q*) echo "$file includes $included"; failed=$((failed + 1)) ;;
    esac
    checked=$((checked + 1))
  done < <(sed -nE 's/^#include [<"]([^">]+)[">].*/\1/p' "$file")
done < <(find "$root/engine" -name '*.h' -o -name '*.cc' | sort)
if [ "$failed" -gt 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed ($checked includes)"
