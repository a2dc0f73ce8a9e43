#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool's window. Where there is no display
# (a server, a container) it runs the command line on the bundled sample site instead,
# printing its sitemap, and says how to run it on one's own site. It installs only what
# building and running the programs needs; `scripts/run.sh --packages` lists it.
set -euo pipefail
source "$(dirname "$0")/deps.sh"
if [ "${1:-}" = --packages ]; then
  crear_list_packages run
  exit 0
fi
crear_install_missing run
build="$crear_root/build"
# Only the two programs: the tests and benchmarks are the test command's to build, with
# the packages it installs. A build folder the test command set up keeps its settings.
first=()
[ -e "$build/CMakeCache.txt" ] || first=(-DCREAR_SITEMAP_TESTS=OFF -DCREAR_SITEMAP_BENCH=OFF)
cmake -S "$crear_root" -B "$build" -G Ninja "${first[@]}" >/dev/null
cmake --build "$build" --target crear-sitemap-cli crear-sitemap >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "crear-sitemap: no display for the window; here is the sample site's sitemap. For your own site: $build/app/crear-sitemap-cli --server URL --dir FOLDER [-o FILE]" >&2
  exec "$build/app/crear-sitemap-cli" -q --server http://www.example.cat --dir "$crear_root/sample-site"
fi
exec "$build/app/crear-sitemap"
