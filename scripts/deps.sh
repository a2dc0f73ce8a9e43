# Sourced by the other scripts: installs the Debian 12 packages that the scripts use, if
# missing. Uses sudo when not root. Set CREAR_NO_INSTALL=1 to skip.
#
#   cmake ninja-build g++ pkg-config   the build
#   qt6-base-dev                      the window and its tests (Qt Widgets, Qt Test)
#   libtomlplusplus-dev libcli11-dev  site settings; the command line's options
#   libgit2-dev git                   dates from a site's git history; its test fixtures
#   libgumbo-dev                      reading the heads of pages (robots, canonical, redirects)
#   libidn2-dev                       hosts beyond ASCII written in their "xn--" form
#   libgtest-dev                      the tests
#   libbenchmark-dev time             the benchmarks (bench/run_whole.sh calls /usr/bin/time)
#   libxml2-utils                     xmllint, which checks the sitemaps against their schema
#   libxml2-dev zlib1g-dev            --check's validation and the fuzz target's XML check; gzip
#   clang libclang-rt-14-dev          the fuzz targets
#   clang-format                      the formatting check
#   dpkg-dev lintian desktop-file-utils bash-completion
#                                     building and checking the Debian packages
#   locales                           a Catalan locale, whose decimal comma the tests write under
#   qt6-translations-l10n             Qt's translations of the prompt's buttons, which a test reads
#   appstream                         appstreamcli, which checks the AppStream metainfo
#   zsh fish                          the shells whose completions the package check reads
#   nginx-light curl                  a static host on the loopback that the URL shapes are tried on

crear_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libtomlplusplus-dev libcli11-dev
  libgit2-dev git
  libgumbo-dev
  libidn2-dev
  libgtest-dev
  libbenchmark-dev time
  libxml2-utils libxml2-dev zlib1g-dev
  clang libclang-rt-14-dev
  clang-format
  dpkg-dev lintian desktop-file-utils bash-completion
  locales
  qt6-translations-l10n
  appstream
  zsh fish
  nginx-light curl
)

crear_install_missing() {
  [ "${CREAR_NO_INSTALL:-0}" = 1 ] && return 0
  local missing=()
  for p in "${crear_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # The window's users write decimals with a comma; the tests run one number test so.
  if ! locale -a 2>/dev/null | grep -qi '^ca_ES\.utf-\?8$'; then
    "${sudo[@]}" localedef -i ca_ES -f UTF-8 ca_ES.UTF-8 || echo "warning: no ca_ES.UTF-8 locale"
  fi
}

crear_build() {
  local dir=$1; shift
  cmake -S "$crear_root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

crear_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
