#!/usr/bin/env bash
# The Debian package: cpack builds it in the test build folder, dpkg -x
# unpacks it into a scratch root, and the file list, the links, the icons,
# the compressed manual pages, the copyright and changelog, the desktop entry
# and the AppStream metainfo are checked there. 50-lintian.sh reads the same
# package.
set -euo pipefail
cd "$(dirname "$0")/../.."
./setup.sh install package
build=${ZORVANE_BUILD:-build/test} # the folder ./setup.sh test builds
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 >/dev/null

rm -f "$build"/zorvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/zorvane_*.deb)
[[ -f ${debs[0]} ]] || { echo "40-install: cpack made no package" >&2; exit 1; }
deb=${debs[0]}
echo "40-install: $deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "40-install: $*" >&2; exit 1; }

for link in usr/bin/zorvane usr/games/zorvane; do
    [[ -L $root/$link && $(readlink "$root/$link") == ../lib/zorvane/zorvane ]] ||
        fail "$link is not the link ../lib/zorvane/zorvane"
done
for f in usr/lib/zorvane/zorvane usr/lib/zorvane/data.lib usr/bin/zorvane-lib \
    usr/share/applications/net.zorvane.Zorvane.desktop \
    usr/share/metainfo/net.zorvane.Zorvane.metainfo.xml; do
    [[ -f $root/$f ]] || fail "$f is missing"
done
[[ -x $root/usr/lib/zorvane/zorvane && -x $root/usr/bin/zorvane-lib ]] || fail "a program is not executable"
for page in usr/share/man/man6/zorvane.6 usr/share/man/man1/zorvane-lib.1; do
    [[ -f $root/$page.gz && ! -e $root/$page ]] || fail "$page.gz is missing (or not compressed)"
    cmp -s <(gzip -dc "$root/$page.gz") "dist/${page##*/}" || fail "$page.gz is not dist/${page##*/}"
done
doc=$root/usr/share/doc/zorvane
[[ $(head -1 "$doc/copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
version=$(dpkg-deb -f "$deb" Version)
[[ $(gzip -dc "$doc/changelog.gz" | head -1) == "zorvane ($version) "* ]] ||
    fail "changelog.gz does not start with version $version"
grep -qx 'StartupWMClass=zorvane' "$root/usr/share/applications/net.zorvane.Zorvane.desktop" ||
    fail "the desktop entry does not name the window's class"
# Built with Debian's hardening flags (50-lintian.sh checks the rest of them).
for program in usr/lib/zorvane/zorvane usr/bin/zorvane-lib; do
    readelf -d "$root/$program" | grep -q 'FLAGS.*BIND_NOW' || fail "$program is not bound at start-up"
done
for size in 32 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/zorvane.png
    [[ -f $icon ]] || fail "the $size px icon is missing"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon: $(file -b "$icon")"
done
# The test build of the headless game is not part of the package.
[[ ! -e $root/usr/lib/zorvane/zorvane-headless ]] || fail "zorvane-headless is packaged"
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the package does not depend on SDL2"
dpkg-deb -f "$deb" Depends | grep -q libcurl4 || fail "the package does not depend on libcurl4"
# The link finds its program; the program runs.
"$root/usr/bin/zorvane" --version | grep '^zorvane ' >/dev/null || fail "the installed zorvane does not run"
"$root/usr/bin/zorvane-lib" list "$root/usr/lib/zorvane/data.lib" | grep -q 'hs.dat' ||
    fail "the installed data.lib holds no hs.dat"

# The hall of fame server, where the build has it: beside data.lib, on the
# PATH, its page, its service installed but not enabled.
if [[ -x $build/zorvane-hall ]]; then
    [[ -L $root/usr/bin/zorvane-hall && $(readlink "$root/usr/bin/zorvane-hall") == ../lib/zorvane/zorvane-hall ]] ||
        fail "usr/bin/zorvane-hall is not the link ../lib/zorvane/zorvane-hall"
    [[ -x $root/usr/lib/zorvane/zorvane-hall ]] || fail "usr/lib/zorvane/zorvane-hall is missing"
    cmp -s <(gzip -dc "$root/usr/share/man/man1/zorvane-hall.1.gz") dist/zorvane-hall.1 ||
        fail "zorvane-hall.1.gz is not dist/zorvane-hall.1"
    cmp -s "$root/usr/lib/systemd/system/zorvane-hall.service" dist/zorvane-hall.service ||
        fail "the hall's service is not installed"
    [[ -z $(find "$root" -path '*.wants/*') ]] || fail "a service is enabled by the package"
    "$root/usr/bin/zorvane-hall" --version | grep -q '^zorvane-hall ' || fail "the installed zorvane-hall does not run"
    readelf -d "$root/usr/lib/zorvane/zorvane-hall" | grep -q 'FLAGS.*BIND_NOW' ||
        fail "zorvane-hall is not bound at start-up"
fi

desktop-file-validate "$root/usr/share/applications/net.zorvane.Zorvane.desktop"
appstream-util validate --nonet "$root/usr/share/metainfo/net.zorvane.Zorvane.metainfo.xml"
echo "40-install: passed ($(dpkg-deb -c "$deb" | wc -l) entries)"
