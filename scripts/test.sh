#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the formatting check, the suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, the engine and platform tests and
# the output writer's under ThreadSanitizer (the walk's thread pool and the compressing
# threads live there), a Release build with g++ and the
# Debian packages made from it, each fuzz target for a few seconds on the corpus kept in
# the repository, the run command without a display, and the suite itself.
# Warnings are errors in all of these builds.
#
# CREAR_JOBS sets how many compilers and tests run at once, in every build and ctest
# (default: one for each core); CREAR_FUZZ_SECONDS the fuzzing time per target (default 5;
# 0 skips fuzzing); CREAR_SANITIZE=0 skips the sanitizer builds.
# `scripts/test.sh --packages` lists the packages it installs.
set -euo pipefail
source "$(dirname "$0")/deps.sh"
if [ "${1:-}" = --packages ]; then
  crear_list_packages test
  exit 0
fi
crear_install_missing test
export QT_QPA_PLATFORM=offscreen
jobs=${CREAR_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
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

if [ "${CREAR_SANITIZE:-1}" != 0 ]; then
  echo "== engine, platform and output-writer tests under ThreadSanitizer"
  cmake -S "$crear_root" -B "$crear_root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCREAR_SITEMAP_TSAN=ON -DCREAR_SITEMAP_WINDOW=OFF -DCREAR_SITEMAP_BENCH=OFF \
    -DCREAR_SITEMAP_WERROR=ON > /dev/null
  cmake --build "$crear_root/build-tsan" --target engine_tests platform_tests app_tests
  # The deep-tree test walks a tree in memory on one thread, a minute under TSan for nothing.
  for suite in engine/engine_tests platform/platform_tests; do
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$crear_root/build-tsan/tests/$suite" \
      --gtest_brief=1 --gtest_filter=-SiteWalkTest.DeepTreeDoesNotExhaustTheStack
  done
  # The output writer compresses children on threads of its own during the run.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$crear_root/build-tsan/tests/app/app_tests" \
    --gtest_brief=1 --gtest_filter='SitemapOutputTest.EveryShape*:SitemapOutputTest.AWriter*:OutputSetTest.*'
fi

echo "== Release build, and the Debian packages made from it"
crear_build "$crear_root/build-release" -DCMAKE_BUILD_TYPE=Release -DCREAR_SITEMAP_WERROR=ON
"$crear_root/scripts/check-packages.sh" "$crear_root/build-release"

seconds=${CREAR_FUZZ_SECONDS:-5}
if [ "$seconds" != 0 ]; then
  echo "== fuzz targets, ${seconds}s each"
  "$crear_root/tests/fuzz/run.sh" "$seconds"
fi

echo "== the run command without a display"
crear_build "$crear_root/build" -DCREAR_SITEMAP_WERROR=ON -DCREAR_SITEMAP_TESTS=ON \
  -DCREAR_SITEMAP_BENCH=ON
ran=$(mktemp)
DISPLAY= WAYLAND_DISPLAY= CREAR_NO_INSTALL=1 "$crear_root/scripts/run.sh" > "$ran" 2> /dev/null
grep -q '<loc>http://www.example.cat/index.html</loc>' "$ran"
rm -f "$ran"

# The plain suite last, so that its summary closes the output.
echo "== tests"
ctest --test-dir "$crear_root/build" --output-on-failure -j "$jobs"
