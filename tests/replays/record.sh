#!/usr/bin/env bash
# Records the replay corpus again: each NAME.zvr here is one game of
# zorvane-headless, played by the built-in player or by the script NAME.script
# beside it, and each must still show the scenes it is kept for; then the
# start-up's frames (start-up.sh), which no replay holds.
#
#   tests/replays/record.sh BUILD
#
# BUILD is a build folder (zorvane-headless, zorvane-lib and data.lib). The
# tests replay.NAME verify every replay on every build, so any change to how
# the game behaves fails them; a change meant to do so runs this, commits
# the new replays with it, and says why in its note. Recorded twice from the
# same build, the files come out the same.
set -euo pipefail
(($# == 1)) || { echo "usage: tests/replays/record.sh BUILD" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
for tool in zorvane-headless zorvane-lib data.lib; do
    [[ -e $build/$tool ]] || { echo "record.sh: no $tool in $build" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private copy: the name entry writes its table into the data.lib beside
# the program, and that table is one of low scores, so that the built-in
# player's game goes into it.
cp "$build/zorvane-headless" "$build/data.lib" "$work/"
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x00\\x00"; }
for i in 1 2 3 4 5 6 7 8 9 10; do
    printf 'CORPUS    '
    le32 $((110 - 10 * i))
    le32 1
done >"$work/hs.dat"
"$build/zorvane-lib" delete "$work/data.lib" hs.dat
"$build/zorvane-lib" add "$work/data.lib" "$work/hs.dat" >/dev/null
cp "$work/data.lib" "$work/data.lib.start"
export SOURCE_DATE_EPOCH=1700000000 XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

# record NAME 'PATTERN...' OPTION...: records NAME.zvr and checks that its
# replay verifies and that its trace has a line matching each PATTERN (a
# pattern starting with ! must match none).
record() {
    local name=$1 patterns=$2
    shift 2
    # Every game starts from the same table, whatever the ones before it entered.
    cp "$work/data.lib.start" "$work/data.lib"
    "$work/zorvane-headless" --record "$here/$name.zvr" "$@" >/dev/null
    "$work/zorvane-headless" --replay "$here/$name.zvr" --verify --trace "$work/$name.trace" \
        >/dev/null || { echo "record.sh: $name.zvr does not verify" >&2; exit 1; }
    local pattern
    for pattern in $patterns; do
        if [[ $pattern == !* ]]; then
            ! grep -Eq "${pattern#!}" "$work/$name.trace" ||
                { echo "record.sh: $name shows ${pattern#!}" >&2; exit 1; }
        else
            grep -Eq "$pattern" "$work/$name.trace" ||
                { echo "record.sh: $name no longer shows $pattern" >&2; exit 1; }
        fi
    done
    echo "$name.zvr: $(stat -c %s "$here/$name.zvr") bytes, $(wc -l <"$work/$name.trace") frames"
}

# The built-in player: its ship destroyed with its shot still climbing, the
# gloat, its name typed into the table and the table.
record autopilot-name-entry 'scene=death.*shot=[0-9] scene=gameover scene=entry scene=table' \
    --autopilot --daytime 43200 --until 4000
# A meteor shower after the second wave, which destroys the ship.
record autopilot-meteor-shower 'scene=meteor scene=gameover scene=table' \
    --autopilot --daytime 20000 --until 8000
# Esc while the Vexan taunts: the game is abandoned, no table.
record esc-in-taunt 'scene=taunt scene=portal !scene=game !scene=table' \
    --script "$here/esc-in-taunt.script" --until 1500
# Keys, a pad, pauses and the volume keys in one game.
record keys-pad-pause 'scene=pause scene=death' \
    --script "$here/keys-pad-pause.script" --until 2500
# The window closed in the middle of a game.
record closed-in-play 'scene=game' --autopilot --daytime 3600 --until 700
# The built-in player's last shot downs the wave's last enemy while its ship
# burns: the shot scores, yet the game is over and no stage is cleared.
record autopilot-last-shot-while-burning 'scene=death scene=gameover scene=entry !stage=2' \
    --autopilot --daytime 32107 --until 2500
awk '{ for (i = 1; i <= NF; i++) { split($i, f, "="); v[f[1]] = f[2] } }
     v["scene"] == "death" && last == "death" && lastEnemies == 1 && v["enemies"] == 0 &&
         v["score"] > lastScore { found = 1 }
     { last = v["scene"]; lastEnemies = v["enemies"]; lastScore = v["score"] }
     END { exit !found }' "$work/autopilot-last-shot-while-burning.trace" ||
    { echo "record.sh: no last enemy downed while the ship burns" >&2; exit 1; }
# A name typed with the keys (capitals, a held key repeating, Backspace), and
# the table left to scroll in, hold and scroll out by itself.
record name-entry-and-table 'name=ZORVVV scene=entry.*name=ZORVV$ top=500 top=50$ top=-400' \
    --script "$here/name-entry-and-table.script" --until 2300
# The intro and the title.
"$here/start-up.sh" "$build" --record
