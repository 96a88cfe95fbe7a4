#!/usr/bin/env bash
# The Debian package: cpack builds it in the test build folder, dpkg -x
# unpacks it into a scratch root, and the file list, the links, the icons,
# the desktop entry and the AppStream metainfo are checked there.
set -euo pipefail
cd "$(dirname "$0")/../.."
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

[[ -L $root/usr/bin/zorvane && $(readlink "$root/usr/bin/zorvane") == ../lib/zorvane/zorvane ]] ||
    fail "usr/bin/zorvane is not the link ../lib/zorvane/zorvane"
for f in usr/lib/zorvane/zorvane usr/lib/zorvane/data.lib usr/bin/zorvane-lib \
    usr/share/applications/net.zorvane.Zorvane.desktop \
    usr/share/metainfo/net.zorvane.Zorvane.metainfo.xml; do
    [[ -f $root/$f ]] || fail "$f is missing"
done
[[ -x $root/usr/lib/zorvane/zorvane && -x $root/usr/bin/zorvane-lib ]] || fail "a program is not executable"
for page in usr/share/man/man6/zorvane.6 usr/share/man/man1/zorvane-lib.1; do
    [[ -f $root/$page || -f $root/$page.gz ]] || fail "$page is missing"
done
for size in 32 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/zorvane.png
    [[ -f $icon ]] || fail "the $size px icon is missing"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon: $(file -b "$icon")"
done
# The test build of the headless game is not part of the package.
[[ ! -e $root/usr/lib/zorvane/zorvane-headless ]] || fail "zorvane-headless is packaged"
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the package does not depend on SDL2"
# The link finds its program; the program runs.
"$root/usr/bin/zorvane" --version | grep -q '^zorvane ' || fail "the installed zorvane does not run"
"$root/usr/bin/zorvane-lib" list "$root/usr/lib/zorvane/data.lib" | grep -q 'hs.dat' ||
    fail "the installed data.lib holds no hs.dat"

desktop-file-validate "$root/usr/share/applications/net.zorvane.Zorvane.desktop"
appstream-util validate-relax --nonet "$root/usr/share/metainfo/net.zorvane.Zorvane.metainfo.xml"
echo "40-install: passed ($(dpkg-deb -c "$deb" | wc -l) entries)"
