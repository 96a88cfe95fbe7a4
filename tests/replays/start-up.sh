#!/usr/bin/env bash
# What no replay holds (a replay begins at its game's reset): the intro's
# transitions, the title dropping in, its prompt blinking, the help picture
# coming and going, and the title leaving for a game. One headless run from
# the start, a click at frame 5000; start-up.frames beside this script keeps
# the digest of each frame it names, and every build must show them again.
#
#   tests/replays/start-up.sh BUILD            compare (CTest replay.start-up)
#   tests/replays/start-up.sh BUILD --record   write start-up.frames again (record.sh does)
#
# BUILD is a build folder (zorvane-headless and its data.lib).
set -euo pipefail
[[ $# == 1 || ($# == 2 && $2 == --record) ]] ||
    { echo "usage: tests/replays/start-up.sh BUILD [--record]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
kept=$here/start-up.frames
frames=(10 40 77 90 120 137 150 154 158 2400 2600 4880 5020)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvane-headless" "$build/data.lib" "$work/"
printf '5000 down left\n5001 up left\n' >"$work/click.txt"
shots=()
for n in "${frames[@]}"; do shots+=(--screenshot "$n=$work/$n.bmp"); done
XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
    "$work/zorvane-headless" --script "$work/click.txt" --until 5030 "${shots[@]}" >/dev/null
for n in "${frames[@]}"; do
    echo "$n $(sha256sum <"$work/$n.bmp" | cut -d' ' -f1)"
done >"$work/start-up.frames"

if (($# == 2)); then
    cp "$work/start-up.frames" "$kept"
    echo "start-up.frames: ${#frames[@]} frames"
    exit 0
fi
[[ -f $kept ]] || { echo "start-up.sh: no $kept: run tests/replays/record.sh" >&2; exit 1; }
if ! diff "$kept" "$work/start-up.frames" >"$work/diff"; then
    echo "start-up.sh: the start-up no longer shows the frames kept in start-up.frames" \
        "(frames $(awk '/^>/ { printf "%s ", $2 }' "$work/diff")differ)" >&2
    exit 1
fi
echo "start-up.sh: all ${#frames[@]} frames as kept"
