#!/usr/bin/env bash
# The size of replays, per ten minutes of play, and what recording costs.
#   1. Headless: the first game of the built-in player at one time of day
#      after another, each recorded, until ten minutes of the game's clock
#      are played; the bytes of their replays, and per game the fixed part.
#   2. In the real window under a private Xvfb (with DISPLAY unset there is
#      no other), when WINDOW_MINUTES is set: games played by xdotool for that
#      long, the mouse sliding all the time and the button held for a while,
#      each kept in the replay folder; their bytes per ten minutes.
#   3. What recording costs: the same headless runs with and without their
#      first game recorded, and the games replayed.
# No single game of the built-in player or of a script lasts ten minutes (the
# ship dies first), so the figure is that of games adding up to ten minutes.
# Usage: bench/replay_figures.sh [BUILD_DIR]   (WINDOW_MINUTES=10 for part 2)
set -euo pipefail
build=$(realpath "${1:-build}")
for f in zorvane-headless zorvane-assets; do
    [[ -e $build/$f ]] || { echo "no $build/$f: build it first" >&2; exit 2; }
done
work=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# A fresh archive: a table someone's games wrote into the build's changes the games.
cp "$build/zorvane-headless" "$work/"
"$build/zorvane-assets" "$work/data.lib" >/dev/null
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
tenMinutes=600000

# The bytes of a replay that are no reads: its header, its start state, its
# checksum (replay_format.h), the same for every game of one setting.
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
fixed_bytes() {
    local at=$((11 + $(byte_at "$1" 10) + 33 + 185)) list
    for list in 1 2 3 4 5; do at=$((at + 1 + $(byte_at "$1" $at))); done
    at=$((at + 4))
    at=$((at + 1 + $(byte_at "$1" $at) + 4 + 32 + 1 + 5 + 2))
    echo $((at + 4 + 4))
}

echo "== 1: the built-in player, headless"
played=0 bytes=0 games=0 frames=0 daytime=0
while ((played < tenMinutes)); do
    "$work/zorvane-headless" --autopilot --daytime $daytime --until 12000 \
        --record "$work/game$games.zvr" --trace "$work/trace" >/dev/null
    # The game's time: from its first traced frame to its last (the title's
    # frames before it and after it are no part of it).
    ms=$("$work/zorvane-headless" --replay "$work/game$games.zvr" --trace "$work/replayed" >/dev/null &&
        awk -F'[ =]' 'NR == 1 { first = $4 } { last = $4 } END { print last - first }' "$work/replayed")
    played=$((played + ms))
    bytes=$((bytes + $(stat -c %s "$work/game$games.zvr")))
    frames=$((frames + $(wc -l <"$work/replayed")))
    games=$((games + 1))
    daytime=$((daytime + 1234))
done
fixed=$(fixed_bytes "$work/game0.zvr")
awk -v b=$bytes -v g=$games -v f=$frames -v ms=$played -v fixed=$fixed 'BEGIN {
    printf "%d games, %d frames, %.1f minutes of play: %d bytes (%.1f KB), %.0f bytes a game, %.2f bytes a frame\n",
           g, f, ms / 60000, b, b / 1024, b / g, b / f
    printf "ten minutes of play: %.1f KB; one game of ten minutes (%d bytes of header and start once): %.1f KB\n",
           b / 1024 * 600000 / ms, fixed, ((b - g * fixed) * 600000 / ms + fixed) / 1024 }'

echo "== 3: what recording costs, headless"
# The same runs twice, with and without the first game recorded.
time_runs() {
    local start daytime=0 i
    start=$(date +%s%N)
    for ((i = 0; i < games; i++)); do
        "$work/zorvane-headless" --autopilot --daytime $daytime --until 12000 "$@" >/dev/null
        daytime=$((daytime + 1234))
    done
    echo $(($(date +%s%N) - start))
}
# Three rounds each, taking turns; the quickest of each counts.
plain= recorded=
for round in 1 2 3; do
    t=$(time_runs)
    [[ -z $plain || $t -lt $plain ]] && plain=$t
    t=$(time_runs --record "$work/again.zvr")
    [[ -z $recorded || $t -lt $recorded ]] && recorded=$t
done
start=$(date +%s%N)
for ((i = 0; i < games; i++)); do "$work/zorvane-headless" --replay "$work/game$i.zvr" >/dev/null; done
replayed=$(($(date +%s%N) - start))
awk -v f=$frames -v g=$games -v p=$plain -v r=$recorded -v x=$replayed 'BEGIN {
    printf "%d runs of 12000 frames: %.3f s, with their first games (%d frames) recorded %.3f s: %+.2f us a recorded frame\n",
           g, p / 1e9, f, r / 1e9, (r - p) / 1e3 / f
    printf "the %d games replayed: %.3f s, %.1f us a frame (start-up included)\n", g, x / 1e9, x / 1e3 / f }'

if [[ -n ${WINDOW_MINUTES:-} ]]; then
    echo "== 2: games in the window, $WINDOW_MINUTES minutes"
    for tool in Xvfb xdotool; do command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 2; }; done
    cp "$build/zorvane" "$work/"
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    read -r -t 20 number <"$work/display"
    export DISPLAY=:$number
    (cd "$work" && SDL_AUDIODRIVER=dummy ZORVANE_MESSAGEBOX=stderr ./zorvane >/dev/null 2>&1) &
    game=$!
    for ((k = 0; k < 300; k++)); do
        win=$(xdotool search --onlyvisible --name '^Zorvane$' 2>/dev/null | head -1) || true
        [[ -n $win ]] && break
        sleep 0.1
    done
    [[ -n $win ]] || { echo "no window named Zorvane" >&2; exit 1; }
    sleep 8 # the intro
    xdotool mousemove --window "$win" 320 240
    end=$((SECONDS + WINDOW_MINUTES * 60)) i=0
    while ((SECONDS < end)); do
        # Click (a title or a table away), then slide and fire in bursts.
        xdotool mousedown 1 sleep 0.05 mouseup 1
        xdotool mousedown 1
        for ((k = 0; k < 60; k++)); do
            i=$((i + 1))
            xdotool mousemove_relative -- $(((i / 25) % 2 ? -4 : 4)) 0
            sleep 0.01
        done
        xdotool mouseup 1
    done
    kill "$game"
    wait "$game" 2>/dev/null || true
    ls "$work"/data/zorvane/replays/*.zvr >"$work/kept"
    bytes=0 frames=0 played=0
    while read -r replay; do
        "$work/zorvane-headless" --replay "$replay" --verify --trace "$work/replayed" >/dev/null ||
            echo "$replay does not verify" >&2
        bytes=$((bytes + $(stat -c %s "$replay")))
        frames=$((frames + $(wc -l <"$work/replayed")))
        ms=$(awk -F'[ =]' 'NR == 1 { f = $4 } { l = $4 } END { print l - f }' "$work/replayed")
        played=$((played + ms))
    done <"$work/kept"
    fixed=$(fixed_bytes "$(head -1 "$work/kept")")
    awk -v b=$bytes -v g=$(wc -l <"$work/kept") -v f=$frames -v ms=$played -v fixed=$fixed 'BEGIN {
        printf "%d games, %d frames, %.1f minutes of play: %d bytes (%.1f KB), %.2f bytes a frame\n",
               g, f, ms / 60000, b, b / 1024, b / f
        printf "ten minutes of play in the window: %.1f KB; one game of ten minutes: %.1f KB\n",
               b / 1024 * 600000 / ms, ((b - g * fixed) * 600000 / ms + fixed) / 1024 }'
fi
