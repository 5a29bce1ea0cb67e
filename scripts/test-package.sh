#!/bin/sh
# Builds the Debian package and checks it as Debian and software centres would, installs it as a
# player would, runs the installed game to its title screen and removes the package again.
set -eu
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif sudo -n true 2>/dev/null; then
  as_root="sudo"
else
  echo "package test skipped: installing the package needs root or sudo" >&2
  exit 0
fi

fail() {
  echo "package test: $*" >&2
  exit 1
}

# Runs "$@" and fails when it fails or says anything at all: hints and infos count.
quiet_or_fail() {
  said=$("$@" 2>&1) || fail "$* failed: $said"
  [ -z "$said" ] || fail "$* said: $said"
}

scripts/build-package.sh >/dev/null
deb=$(ls build-deb/porukami_*.deb)
dpkg-deb -f "$deb" Version Depends

# Info and pedantic tags are shown; only errors and warnings fail.
lintian --allow-root --fail-on error,warning --display-info --pedantic "$deb"

# The man page renders without a groff warning.
quiet_or_fail sh -c 'MANWIDTH=80 man --warnings -l build-deb/packaging/porukami.6.gz >/dev/null'

# The package's version is the changelog's newest, and every upstream release in the changelog
# (its first Debian revision) is in the metainfo, in the same order and with the same date.
changelog=packaging/changelog.Debian
metainfo=packaging/io.github.porukami.porukami.metainfo.xml
[ "$(dpkg-deb -f "$deb" Version)" = "$(dpkg-parsechangelog -l "$changelog" -S Version)" ] ||
  fail "the package's version is not the newest in $changelog"
from_changelog=$(dpkg-parsechangelog -l "$changelog" --all --format rfc822 |
  awk '/^Version: / { version = $2 } /^Date: / { sub(/^Date: /, ""); print version "|" $0 }' |
  while IFS='|' read -r version date; do
    case "$version" in *-1) echo "${version%-1} $(date -u -d "$date" +%F)" ;; esac
  done)
from_metainfo=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' "$metainfo")
[ "$from_changelog" = "$from_metainfo" ] ||
  fail "the releases in $metainfo ($from_metainfo) are not those of $changelog ($from_changelog)"

$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb" >/dev/null
trap '$as_root apt-get remove -y -q porukami >/dev/null' EXIT

desktop=/usr/share/applications/porukami.desktop
quiet_or_fail desktop-file-validate "$desktop"
said=$(appstreamcli validate --no-net --strict --pedantic "/usr/share/metainfo/$(basename "$metainfo")" 2>&1) ||
  fail "the metainfo does not validate: $said"
if echo "$said" | grep -q '^[EWIP]:'; then fail "the metainfo validates with remarks: $said"; fi

[ "$(man -w porukami)" = /usr/share/man/man6/porukami.6.gz ] || fail "man porukami does not find the page"

# The menu entry's icon, in the hicolor theme at every size a menu asks for.
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
for size in 16 32 48 64 128 256; do
  png=/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ "$(identify -format %wx%h "$png")" = "${size}x$size" ] || fail "$png is not ${size}x$size"
done

exec_line=$(sed -n 's/^Exec=//p' "$desktop")
/usr/bin/python3 packaging/installed_game_test.py --evidence build-deb/test-evidence/installed_game "$exec_line"
