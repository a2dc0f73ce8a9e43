#!/usr/bin/env bash
# Builds the Debian packages from a build folder and checks them: their contents, lintian
# (no error), the desktop entry, and the command line installed into a scratch root.
#   scripts/check-packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -nE 's/^project\(CrearSitemap VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
cli="$build/crear-sitemap-cli_${version}_amd64.deb"
window="$build/crear-sitemap_${version}_amd64.deb"
rm -f "$build"/*.deb
cmake --build "$build" --target package > /dev/null 2>&1

failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" > /dev/null 2>&1; then echo "ok: $1"; else echo "FAILED: $1"; failed=$((failed + 1)); fi
}
contains() { dpkg-deb -c "$1" | awk '{ print $6 }' | grep -qx "./$2"; }
depends() { dpkg-deb -f "$1" Depends; }

for file in usr/bin/crear-sitemap-cli usr/share/man/man1/crear-sitemap-cli.1.gz \
            usr/share/bash-completion/completions/crear-sitemap-cli \
            usr/share/zsh/vendor-completions/_crear-sitemap-cli \
            usr/share/fish/vendor_completions.d/crear-sitemap-cli.fish \
            usr/share/doc/crear-sitemap-cli/README.md usr/share/doc/crear-sitemap-cli/copyright; do
  check "crear-sitemap-cli holds /$file" contains "$cli" "$file"
done
for file in usr/bin/crear-sitemap usr/share/applications/crear-sitemap.desktop \
            usr/share/man/man1/crear-sitemap.1.gz \
            usr/share/icons/hicolor/scalable/apps/crear-sitemap.svg \
            usr/share/icons/hicolor/48x48/apps/crear-sitemap.png \
            usr/share/metainfo/example.crear_sitemap.CrearSitemap.metainfo.xml \
            usr/share/doc/crear-sitemap/copyright; do
  check "crear-sitemap holds /$file" contains "$window" "$file"
done
check "crear-sitemap-cli needs no Qt" bash -c "! dpkg-deb -f '$cli' Depends | grep -qi qt"
check "crear-sitemap needs Qt Widgets and crear-sitemap-cli" \
  bash -c "dpkg-deb -f '$window' Depends | grep -q libqt6widgets6 &&
           dpkg-deb -f '$window' Depends | grep -q 'crear-sitemap-cli (= $version)'"
check "the desktop entry is valid" desktop-file-validate "$root/app/crear-sitemap.desktop"
check "the AppStream metainfo is valid" appstreamcli validate --no-net \
  "$root/app/example.crear_sitemap.CrearSitemap.metainfo.xml"
check "crear-sitemap-cli recommends git" bash -c "dpkg-deb -f '$cli' Recommends | grep -qx git"
check "crear-sitemap recommends Qt's translations" \
  bash -c "dpkg-deb -f '$window' Recommends | grep -q qt6-translations-l10n"
# lintian warns that it runs as root, which CI does; any tag fails, info included.
lint=$(lintian --info --tag-display-limit 0 "$cli" "$window" 2>&1 | grep -v 'root privileges' || true)
[ -n "$lint" ] && echo "$lint"
check "lintian reports no tag, info included" test -z "$lint"
check "the two packages' synopses differ" \
  bash -c "[ \"\$(dpkg-deb -f '$cli' Description | head -1)\" != \"\$(dpkg-deb -f '$window' Description | head -1)\" ]"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$cli" "$scratch"
check "the installed crear-sitemap-cli --help runs" "$scratch/usr/bin/crear-sitemap-cli" --help
# Built as dpkg-buildflags asks: position-independent, bound now, relro, fortified.
elf="$scratch/usr/bin/crear-sitemap-cli"
check "crear-sitemap-cli is PIE" bash -c "readelf -h '$elf' | grep -q 'DYN (Position-Independent'"
check "crear-sitemap-cli is bound now and relro" \
  bash -c "readelf -d '$elf' | grep -q 'BIND_NOW' && readelf -l '$elf' | grep -q GNU_RELRO"
check "crear-sitemap-cli calls fortified functions" bash -c "readelf -Ws '$elf' | grep -q '_chk@'"
check "the installed crear-sitemap-cli writes a sitemap" \
  bash -c "'$scratch/usr/bin/crear-sitemap-cli' -q --server http://www.example.cat \
           --dir '$root/sample-site' | grep -q '<loc>http://www.example.cat/index.html</loc>'"

# The completion offers the options, and the values of --on-error.
completes() {  # completes EXPECTED WORD...
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
           COMP_WORDS=(crear-sitemap-cli "$@"); COMP_CWORD=$#; COMPREPLY=()
           COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
           _crear_sitemap_cli crear-sitemap-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
           echo "${COMPREPLY[*]}"' _ \
    "$scratch/usr/share/bash-completion/completions/crear-sitemap-cli" "${@:2}" |
    grep -qx -- "$1"
}
PATH="$scratch/usr/bin:$PATH" check "completion offers --on-error" completes --on-error --on
check "completion offers the values of --on-error" completes "abort ignore skip" --on-error ""
check "completion offers the values of --lastmod" completes "mtime git none page content" --lastmod ""
check "completion offers the values of --protocol" completes "0.84 0.9" --protocol ""
check "completion offers every --no- option" completes \
  "--no-follow-links --no-robots --no-canonical --no-index-urls --no-cache --no-alternates --no-images --no-videos --no-news --no-indexnow --no-split" \
  --no-
mkdir "$scratch/files" && touch "$scratch/files/b.xml"
completes_in() { (cd "$1" && completes "${@:2}"); }  # completes_in FOLDER EXPECTED WORD...
check "completion offers a second file after --check a.xml" \
  completes_in "$scratch/files" b.xml --check a.xml b
zsh_completion="$scratch/usr/share/zsh/vendor-completions/_crear-sitemap-cli"
fish_completion="$scratch/usr/share/fish/vendor_completions.d/crear-sitemap-cli.fish"
check "the zsh completion parses" zsh -n "$zsh_completion"
check "the fish completion parses" fish -n "$fish_completion"
check "the fish completion offers the values of --lastmod" bash -c \
  "fish -c \"source '$fish_completion'; complete -C 'crear-sitemap-cli --lastmod '\" | grep -q '^git'"
check "the fish completion offers a second file after --check a.xml" bash -c \
  "cd '$scratch/files' && fish -c \"source '$fish_completion'; complete -C 'crear-sitemap-cli --check a.xml b'\" | grep -q '^b.xml'"

echo "packages: $failed failed"
[ "$failed" -eq 0 ]
