#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the formatting check, the suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, a Release build with g++, each fuzz
# target for a few seconds on the corpus kept in the repository, and the suite itself.
# Warnings are errors in all of these builds.
#
# CREAR_FUZZ_SECONDS sets the fuzzing time per target (default 5; 0 skips fuzzing);
# CREAR_SANITIZE=0 skips the sanitizer build.
set -euo pipefail
source "$(dirname "$0")/deps.sh"
crear_install_missing
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
cd "$crear_root"

echo "== formatting"
git ls-files -z -- '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror

if [ "${CREAR_SANITIZE:-1}" != 0 ]; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  crear_build "$crear_root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCREAR_SITEMAP_SANITIZE=ON \
    -DCREAR_SITEMAP_BENCH=OFF -DCREAR_SITEMAP_WERROR=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$crear_root/build-asan" --output-on-failure -j "$jobs"
fi

echo "== Release build"
crear_build "$crear_root/build-release" -DCMAKE_BUILD_TYPE=Release -DCREAR_SITEMAP_WERROR=ON

seconds=${CREAR_FUZZ_SECONDS:-5}
if [ "$seconds" != 0 ]; then
  echo "== fuzz targets, ${seconds}s each"
  "$crear_root/tests/fuzz/run.sh" "$seconds"
fi

# The plain suite last, so that its summary closes the output.
echo "== tests"
crear_build "$crear_root/build" -DCREAR_SITEMAP_WERROR=ON
ctest --test-dir "$crear_root/build" --output-on-failure -j "$jobs"
