#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool's window.
set -euo pipefail
source "$(dirname "$0")/deps.sh"
crear_install_missing
build="$crear_root/build"
crear_build "$build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window
cannot open. The command line does the same work:

  $build/app/crear-sitemap-cli --server http://www.example.cat --dir $crear_root/sample-site

MSG
  exit 1
fi
exec "$build/app/crear-sitemap"
