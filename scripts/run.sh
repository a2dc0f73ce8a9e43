#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool.
set -euo pipefail
source "$(dirname "$0")/deps.sh"
crear_install_missing
build="$crear_root/build"
crear_build "$build"
"$build/app/crear-sitemap-cli" --server http://www.example.cat --dir "$crear_root/sample-site"
