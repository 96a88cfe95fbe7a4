#!/usr/bin/env bash
# How long enemies stay out of the player's reach: the autopilot plays FRAMES
# frames (default 1000000) in a private copy of the game and its trace is read
# for
# - the longest run of frames in which a live enemy is wholly above the top
#   edge (its 21-pixel-high box ends at or above y = 0), over the frames in
#   which the wave flies (the game loop and the burning ship); goal: under 3 s,
#   about 231 frames of 13 ms;
# - the share of game-loop frames with live enemies in which none of them
#   shows on the screen (every 56 x 21 box wholly outside 640 x 480).
# Usage: bench/enemies_above.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
build=${1:-build}
frames=${2:-1000000}
exe=$build/zorvane-headless
[[ -x $exe ]] || { echo "no $exe: build the zorvane-headless target first" >&2; exit 2; }
[[ -x $build/zorvane-assets ]] || { echo "no $build/zorvane-assets: build the game first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh archive of its own: the names the autopilot types stay out of the
# build's table, and a table someone's games wrote there changes no game here.
cp "$exe" "$work/"
"$build/zorvane-assets" "$work/data.lib" >/dev/null
mkfifo "$work/trace"
"$work/zorvane-headless" --autopilot --until "$frames" --trace "$work/trace" &
game=$!
awk -v frames="$frames" '
function field(key,    at, rest) {
    at = index(" " $0, " " key "=")
    if (at == 0) return ""
    rest = substr(" " $0, at + length(key) + 2)
    sub(/ .*/, "", rest)
    return rest
}
{
    scene = field("scene")
    flying = scene == "game" || scene == "death"
    above = 0
    shown = 0
    live = 0
    pos = field("epos")
    if (flying && pos != "" && pos != "-") {
        n = split(pos, ships, ",")
        for (i = 1; i <= n; ++i) {
            split(ships[i], xy, ":")
            x = xy[1] + 0
            y = xy[2] + 0
            ++live
            if (y + 21 <= 0) above = 1
            if (x + 56 > 0 && x < 640 && y + 21 > 0 && y < 480) shown = 1
        }
    }
    if (above) {
        if (run == 0) { runStart = field("frame"); runStage = field("stage"); runT = field("t") }
        ++run
        if (run > longest) {
            longest = run; longestStart = runStart; longestStage = runStage
            longestMs = field("t") - runT + 13
        }
    } else {
        run = 0
    }
    if (scene == "game" && live > 0) {
        ++play
        if (!shown) ++hidden
    }
    seen = NR
}
END {
    if (seen == 0) { print "no trace read" > "/dev/stderr"; exit 1 }
    printf "frames traced: %d; game-loop frames with live enemies: %d\n", seen, play
    if (longest > 0)
        printf "longest run with a live enemy wholly above the top edge: %d frames (%.2f s), from frame %d at stage %d (goal: < 231 frames, 3 s)\n",
               longest, longestMs / 1000, longestStart, longestStage
    else
        print "longest run with a live enemy wholly above the top edge: 0 frames (goal: < 231 frames, 3 s)"
    printf "game-loop frames with live enemies and none on the screen: %d of %d = %.2f%%\n",
           hidden, play, play ? 100 * hidden / play : 0
}' "$work/trace"
wait "$game"
