#!/usr/bin/env bash
# crear-sitemap --help and --version print and exit 0 with no display at all.
#   tests/app/window_program_test.sh WINDOW_PROGRAM
set -euo pipefail
program=$1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=$((failed + 1)); fi
}
check "--help prints the usage" bash -c "'$program' --help | grep -q '^Usage: crear-sitemap'"
check "-h prints the usage" bash -c "'$program' -h | grep -q '^Usage: crear-sitemap'"
check "--version prints the version" bash -c "'$program' --version | grep -qE '^crear-sitemap [0-9.]+$'"
echo "$((3 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
