# Sourced by the other scripts: installs the Debian 12 packages that they use, if missing.
# Uses sudo when not root. Set CREAR_NO_INSTALL=1 to skip.
#
# What building and running the two programs needs (scripts/run.sh):
#   cmake ninja-build g++ pkg-config   the build
#   qt6-base-dev                      the window (Qt Widgets)
#   libtomlplusplus-dev libcli11-dev  site settings; the command line's options
#   libgit2-dev                       dates from a site's git history (git, where installed,
#                                     reads them faster: the tests install it)
#   libgumbo-dev                      reading the heads of pages (robots, canonical, redirects)
#   libidn2-dev                       hosts beyond ASCII written in their "xn--" form
#   nlohmann-json3-dev                the dates of a page's JSON-LD (lastmod = "page")
#   libxml2-dev zlib1g-dev            --check's validation; gzip
#   libcurl4-openssl-dev              pushing what changed to IndexNow (indexnow = "URL")
#   libssl-dev                        the digests of what a reader reads (lastmod = "content")
#
# What the tests need besides (scripts/test.sh):
#   git                               the history fixtures
#   libgtest-dev                      the tests
#   libbenchmark-dev time             the benchmarks (bench/run_whole.sh calls /usr/bin/time)
#   libxml2-utils                     xmllint, which checks the sitemaps against their schema
#   clang libclang-rt-14-dev          the fuzz targets
#   clang-format                      the formatting check
#   dpkg-dev lintian desktop-file-utils bash-completion
#                                     building and checking the Debian packages
#   locales                           a Catalan locale, whose decimal comma the tests write under
#   qt6-translations-l10n             Qt's translations of the prompt's buttons, which a test reads
#   appstream                         appstreamcli, which checks the AppStream metainfo
#   zsh fish                          the shells whose completions the package check reads
#   nginx-light curl                  a static host on the loopback that the URL shapes are tried
#                                     on; the tests start their own, and no service is left
#                                     enabled or running

crear_run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libtomlplusplus-dev libcli11-dev
  libgit2-dev
  libgumbo-dev
  libidn2-dev
  nlohmann-json3-dev
  libxml2-dev zlib1g-dev
  libcurl4-openssl-dev
  libssl-dev
)
crear_test_packages=(
  git
  libgtest-dev
  libbenchmark-dev time
  libxml2-utils
  clang libclang-rt-14-dev
  clang-format
  dpkg-dev lintian desktop-file-utils bash-completion
  locales
  qt6-translations-l10n
  appstream
  zsh fish
  nginx-light curl
)
# Packages that bring a service, which Debian would start and enable on installing them.
crear_services=(nginx-light:nginx)

# crear_install_missing run|test: installs what the start command (run) or the test
# command (test: the start command's packages and the tests') needs and is missing.
crear_install_missing() {
  [ "${CREAR_NO_INSTALL:-0}" = 1 ] && return 0
  local wanted=("${crear_run_packages[@]}")
  [ "${1:-test}" = test ] && wanted+=("${crear_test_packages[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    # Debian's own way to keep a package's service from starting as it is installed: a
    # policy-rc.d that forbids it, for the time of the install, where there is none.
    local policy=/usr/sbin/policy-rc.d own_policy=0
    if [ ! -e "$policy" ]; then
      printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" > /dev/null
      "${sudo[@]}" chmod 755 "$policy"
      own_policy=1
    fi
    local status=0
    "${sudo[@]}" apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" || status=$?
    [ "$own_policy" = 1 ] && "${sudo[@]}" rm -f "$policy"
    [ "$status" = 0 ] || return "$status"
    # Nor is a service that we installed left enabled for the next boot.
    local entry
    for entry in "${crear_services[@]}"; do
      [[ " ${missing[*]} " == *" ${entry%%:*} "* ]] || continue
      if command -v systemctl > /dev/null; then
        "${sudo[@]}" systemctl disable --quiet "${entry#*:}.service" > /dev/null 2>&1 || true
      fi
      if command -v update-rc.d > /dev/null; then
        "${sudo[@]}" update-rc.d "${entry#*:}" disable > /dev/null 2>&1 || true
      fi
    done
  fi
  # The window's users write decimals with a comma; the tests run one number test so.
  if [ "${1:-test}" = test ] && ! locale -a 2>/dev/null | grep -qi '^ca_ES\.utf-\?8$'; then
    "${sudo[@]}" localedef -i ca_ES -f UTF-8 ca_ES.UTF-8 || echo "warning: no ca_ES.UTF-8 locale"
  fi
}

# crear_list_packages run|test: what crear_install_missing would look for, one a line.
crear_list_packages() {
  local wanted=("${crear_run_packages[@]}")
  [ "${1:-test}" = test ] && wanted+=("${crear_test_packages[@]}")
  printf '%s\n' "${wanted[@]}"
}

crear_build() {
  local dir=$1; shift
  cmake -S "$crear_root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"  # in parallel as CMAKE_BUILD_PARALLEL_LEVEL says, else on every core
}

crear_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
