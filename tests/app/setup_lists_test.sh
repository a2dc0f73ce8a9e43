#!/usr/bin/env bash
# The README's table of what the two set-up commands install lists what they install.
#   tests/app/setup_lists_test.sh ROOT
set -euo pipefail
root=$1
row() {  # the packages in the README's row of command $1
  grep -E "^\| \`$1\` \|" "$root/README.md" | cut -d'|' -f3 | grep -oE '`[^`]+`' | tr -d '`' |
    grep -v -- '--packages' || true
}
run=$(row scripts/run.sh | sort)
test=$( (row scripts/run.sh; row scripts/test.sh) | sort -u)
failed=0
for name in run test; do
  listed=$("$root/scripts/$name.sh" --packages | sort -u)
  if [ "$listed" != "${!name}" ]; then
    echo "scripts/$name.sh installs other packages than the README says:"
    diff <(echo "$listed") <(echo "${!name}") | sed 's/^</  installed only:/; s/^>/  README only:/'
    failed=$((failed + 1))
  fi
done
echo "$((2 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
