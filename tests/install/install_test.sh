#!/usr/bin/env bash
# An installed tree works: cmake --install into a scratch prefix lays out
# the game, its links in <prefix>/bin and <prefix>/games, the compressed
# manual pages and the copyright; the headless game run through a link in
# <prefix>/bin finds its data.lib beside the real executable; with that archive read-only a ranking score goes into
# the per-user archive ($XDG_DATA_HOME/zorvane/scores.lib) and the next run
# finds it; the installed archive's bytes never change; a damaged per-user
# archive is reported, left as it is and does not stop the game; --scale
# changes nothing the game does.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
# (grep reads the programs' whole output: one that cannot write its help exits 1.)
(($# == 1)) || { echo "usage: install_test.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$(mktemp -d)
# cmake --install writes its list of files into the build folder; the ones
# this test makes there go again with its scratch folder.
made=()
for manifest in install_manifest.txt install_manifest_headless.txt; do
    [[ -e $build/$manifest ]] || made+=("$build/$manifest")
done
trap 'chmod -R u+w "$work"; [[ -n ${KEEP:-} ]] || rm -rf "$work"; rm -f "${made[@]}"' EXIT
prefix=$work/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
cmake --install "$build" --prefix "$prefix" --component headless >/dev/null

for link in bin/zorvane games/zorvane; do
    [[ -L $prefix/$link && $(readlink "$prefix/$link") == ../lib/zorvane/zorvane ]] ||
        fail "$link is not the link ../lib/zorvane/zorvane"
done
for f in lib/zorvane/zorvane lib/zorvane/data.lib lib/zorvane/zorvane-headless bin/zorvane-lib \
    share/man/man6/zorvane.6.gz share/man/man1/zorvane-lib.1.gz share/doc/zorvane/copyright \
    share/doc/zorvane/changelog.gz; do
    [[ -f $prefix/$f ]] || fail "$f is not installed"
done
gzip -t "$prefix"/share/man/man*/*.gz "$prefix/share/doc/zorvane/changelog.gz" ||
    fail "a compressed page does not uncompress"
"$prefix/games/zorvane" --version | grep '^zorvane ' >/dev/null || fail "games/zorvane does not run"
"$prefix/bin/zorvane" --help | grep -- '--scale N' >/dev/null || fail "zorvane --help does not name --scale"
ln -s ../lib/zorvane/zorvane-headless "$prefix/bin/zorvane-headless"
game=$prefix/bin/zorvane-headless
lib=$prefix/bin/zorvane-lib
"$game" --help | grep -- '--autopilot' >/dev/null || fail "zorvane-headless has no --autopilot"

# A starting table every game with a kill beats, so the autopilot's first
# games rank; then the installed archive is made read-only.
installed=$prefix/lib/zorvane/data.lib
mkdir "$work/table"
for i in $(seq 10); do printf 'LOW       \001\000\000\000\001\000\000\000'; done >"$work/table/hs.dat"
"$lib" delete "$installed" hs.dat
"$lib" add "$installed" "$work/table/hs.dat"
chmod a-w "$installed"
sum=$(sha256sum <"$installed")

frames=6000
# Shift held throughout, so the name the autopilot types comes out in capitals.
echo '0 down lshift' >"$work/shift.script"
play() { # play XDG_DATA_HOME TRACE [options]: the autopilot for $frames frames, from elsewhere
    local xdg=$1 trace=$2
    shift 2
    (cd "$work" && XDG_DATA_HOME=$xdg "$game" --autopilot --until "$frames" --trace "$trace" \
        --script "$work/shift.script" "$@" \
        2>"$trace.err") || fail "the run ($*) ended with status $? ($(cat "$trace.err"))"
}
autos() { # autos ARCHIVE: how many rows of its table the autopilot's games wrote
    rm -f "$work/hs.out"
    "$lib" extract "$1" hs.dat "$work/hs.out"
    local low
    low=$(grep -ao 'LOW       ' "$work/hs.out" | wc -l || true)
    echo $((10 - low))
}

# First run: the per-user archive is made and the score saved into it.
xdg=$work/xdg
play "$xdg" "$work/run1.trace"
grep -q 'scene=game' "$work/run1.trace" || fail "the first run never played"
grep -q 'scene=entry' "$work/run1.trace" || fail "the first run never ranked"
scores=$xdg/zorvane/scores.lib
[[ -f $scores ]] || fail "no per-user archive at $scores"
[[ $("$lib" list "$scores" | cut -f2) == hs.dat ]] || fail "the per-user archive holds more than hs.dat"
first=$(autos "$scores")
((first >= 1)) || fail "the ranking score is not in the per-user archive"
[[ $(sha256sum <"$installed") == "$sum" ]] || fail "the installed archive changed"

# Second run: it starts from the saved table, so its own entries come on top.
play "$xdg" "$work/run2.trace"
second=$(autos "$scores")
((second > first)) || fail "the next run did not find the saved score ($first, then $second rows)"
[[ $(sha256sum <"$installed") == "$sum" ]] || fail "the installed archive changed"

# --scale: the same game frame for frame.
play "$work/xdg-a" "$work/plain.trace"
play "$work/xdg-b" "$work/scaled.trace" --scale 3
cmp -s "$work/plain.trace" "$work/scaled.trace" || fail "--scale 3 changed what the game does"
status=0
"$game" --scale 5 --until 1 2>/dev/null || status=$?
((status == 2)) || fail "--scale 5 was not a usage error (status $status)"

# A damaged per-user archive: said so, played on, and never written over.
damaged=$work/xdg-bad/zorvane/scores.lib
mkdir -p "$(dirname "$damaged")"
printf 'KvarLib\000\001\377\377\377\177 not an archive' >"$damaged"
bad=$(sha256sum <"$damaged")
play "$work/xdg-bad" "$work/bad.trace"
grep -q 'is damaged' "$work/bad.trace.err" || fail "the damaged archive was not reported"
grep -q 'scene=entry' "$work/bad.trace" || fail "the game did not play on to a ranking score"
[[ $(sha256sum <"$damaged") == "$bad" ]] || fail "the damaged archive was written over"
[[ $(sha256sum <"$installed") == "$sum" ]] || fail "the installed archive changed"
echo "install_test: passed"
