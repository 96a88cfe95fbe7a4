#!/usr/bin/env bash
# Replays in the real window, under a private Xvfb with SDL's dummy audio:
#   1. A game played in the window (a click, the mouse, the button, Esc)
#      leaves its replay in $XDG_DATA_HOME/zorvane/replays, and that replay
#      verifies under the headless host.
#   2. A replay recorded under the headless host verifies in the window, run
#      at four times its pace with F.
#   3. The window's replay shows the frames the headless replay shows: the
#      digest of every frame shown (ZORVANE_REPLAY_DIGESTS) is the same, and
#      the window held with Space shows exactly the headless screenshot of
#      the frame it holds.
# Screenshots of a failing run are kept in ARTIFACTS. The display is the
# first free one, or E2E_DISPLAY's number when it is set (tests/e2e/xvfb.sh).
# Usage: window.sh ZORVANE ZORVANE_HEADLESS REPLAY ARTIFACTS
set -uo pipefail
(($# == 4)) || { echo "usage: window.sh ZORVANE ZORVANE_HEADLESS REPLAY ARTIFACTS" >&2; exit 2; }
exe=$(realpath "$1") headless=$(realpath "$2") corpus=$(realpath "$3") artifacts=$4
for tool in Xvfb xdotool import convert compare; do
    command -v $tool >/dev/null || { echo "window.sh: $tool is needed" >&2; exit 2; }
done
rm -rf "$artifacts"
mkdir -p "$artifacts"
artifacts=$(realpath "$artifacts")
work=$(mktemp -d)
cp "$exe" "$work/zorvane"
cp "$headless" "$work/zorvane-headless"
cp "$(dirname "$exe")/data.lib" "$work/data.lib"

source "$(dirname "$0")/../e2e/xvfb.sh"
game=
cleanup() {
    [[ -n $game ]] && kill -KILL "$game" 2>/dev/null
    stop_xvfbs
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "window.sh: FAILED: $*" >&2
    [[ -s $work/stderr ]] && { echo "-- the game's stderr:" >&2; cat "$work/stderr" >&2; }
    echo "window.sh: screenshots of this run are in $artifacts" >&2
    exit 1
}

wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    while ((SECONDS <= end)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

start_xvfb "$work" || fail "no display for the game"

window_found() { win=$(xdotool search --onlyvisible --name '^Zorvane$' 2>/dev/null | head -1) && [[ -n $win ]]; }
game_ended() { ! kill -0 "$game" 2>/dev/null; }
shot() { picture="$artifacts/$1.png" && timeout 10 import -window "$win" "$picture" 2>/dev/null; }
lit() { convert "$1" -colorspace gray -threshold 1% -format '%[fx:mean]' info:; }

# Starts the game with ARGS, its replays kept in the work folder.
launch() {
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy ZORVANE_MESSAGEBOX=stderr \
        XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ./zorvane "$@") \
        >"$work/stdout" 2>"$work/stderr" &
    game=$!
    wait_for 20 window_found || fail "no visible window named Zorvane"
    sleep 1
    window_found || fail "the window went away"
}

# Waits up to SECONDS for the program to end; its status in $status.
ended_within() {
    wait_for "$1" game_ended || fail "the program did not end within $1 s"
    wait "$game"
    status=$?
    game=
}

echo "== 1: a game in the window leaves a replay that verifies headless"
launch
# The title is lit; a click while the intro runs would be lost.
title_lit() { shot title && awk -v v="$(lit "$picture")" 'BEGIN { exit !(v >= 0.5) }'; }
sleep 6
wait_for 40 title_lit || fail "no title screen after the intro"
xdotool mousemove --window "$win" 320 240
xdotool mousedown 1 sleep 0.08 mouseup 1
sleep 9 # the taunt and the portal
xdotool mousedown 1
for i in $(seq 1 60); do xdotool mousemove_relative -- $((i % 20 < 10 ? 6 : -6)) 0; sleep 0.03; done
xdotool mouseup 1
xdotool key Escape
kept() { replay=$(ls "$work"/data/zorvane/replays/*.zvr 2>/dev/null | head -1) && [[ -n $replay ]]; }
wait_for 20 kept || fail "the game left no replay in \$XDG_DATA_HOME/zorvane/replays"
sleep 0.5
xdotool keydown Escape sleep 0.08 keyup Escape
ended_within 10
((status == 0)) || fail "the program ended with status $status"
[[ $(basename "$replay") =~ ^[0-9]{8}-[0-9]{6}-[0-9]+\.zvr$ ]] || fail "the replay is named $replay"
"$work/zorvane-headless" --replay "$replay" --verify >"$work/verified" 2>&1 ||
    fail "the window's replay does not verify headless: $(cat "$work/verified")"
cat "$work/verified"

echo "== 2: a replay recorded headless verifies in the window, four times as fast with F"
launch --replay "$corpus" --verify
xdotool key f
ended_within 30
((status == 0)) || fail "the headless replay ended with status $status in the window"
grep -q 'verified' "$work/stdout" || fail "the window did not say the replay verified"

echo "== 3: the window shows the frames the headless replay shows"
ZORVANE_REPLAY_DIGESTS="$work/window.digests" launch --replay "$corpus"
sleep 2
xdotool key space
sleep 1
held=$(tail -1 "$work/window.digests" | cut -d' ' -f1)
shot held || fail "no screenshot of the held replay"
sleep 0.5
[[ $(tail -1 "$work/window.digests" | cut -d' ' -f1) == "$held" ]] || fail "Space did not hold the replay"
xdotool key Escape
ended_within 10
((status == 0)) || fail "Esc ended the replay with status $status"
((held > 60)) || fail "the replay held at frame $held, too soon"
ZORVANE_REPLAY_DIGESTS="$work/headless.digests" "$work/zorvane-headless" --replay "$corpus" \
    --screenshot "$held=$artifacts/headless-$held.bmp" >/dev/null || fail "the headless replay failed"
head -n "$(wc -l <"$work/window.digests")" "$work/headless.digests" | cmp -s - "$work/window.digests" ||
    fail "the window showed other frames than the headless replay (digests differ)"
differing=$(compare -metric AE "$picture" "$artifacts/headless-$held.bmp" null: 2>&1 | cut -d' ' -f1)
[[ $differing == 0 ]] || fail "frame $held held in the window differs from the headless one in $differing pixels"
echo "frame $held: the window and the headless replay agree; $(wc -l <"$work/window.digests") frames' digests too"
