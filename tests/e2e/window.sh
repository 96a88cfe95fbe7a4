#!/usr/bin/env bash
# The real program in a real window, played the way a player would, under a
# private Xvfb display with SDL's dummy audio driver.
#   1. The window "Zorvane" appears at 640 x 480; after the intro the title
#      screen shows (mostly not black, moving); a click starts a game (the
#      ship appears at the bottom); mouse motion moves the ship; the button
#      fires (the shot climbs above the ship); Esc abandons the game (the
#      title again) and a second Esc ends the program with status 0.
#   2. A close request (WM_DELETE_WINDOW) in the middle of a game ends the
#      program at once with status 0.
#   3. The same with SIGTERM, which SDL turns into a quit request.
# Screenshots of a failing run are kept in ARTIFACTS.
# Usage: window.sh ZORVANE XCLOSE ARTIFACTS
set -uo pipefail
(($# == 3)) || { echo "usage: window.sh ZORVANE XCLOSE ARTIFACTS" >&2; exit 2; }
exe=$(realpath "$1") xclose=$(realpath "$2") artifacts=$3
for tool in Xvfb xdotool import convert compare; do
    command -v $tool >/dev/null || { echo "window.sh: $tool is needed" >&2; exit 2; }
done

rm -rf "$artifacts"
mkdir -p "$artifacts"
artifacts=$(realpath "$artifacts")
work=$(mktemp -d)
# A private copy: the game writes its table into the data.lib beside it.
cp "$exe" "$work/zorvane"
cp "$(dirname "$exe")/data.lib" "$work/data.lib"

xvfb= game= step=0
cleanup() {
    [[ -n $game ]] && kill -KILL "$game" 2>/dev/null
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "window.sh: FAILED: $*" >&2
    [[ -n $game && -n ${win:-} ]] && shot failure
    [[ -s $work/stderr ]] && { echo "-- the game's stderr:" >&2; cat "$work/stderr" >&2; }
    echo "window.sh: screenshots of this run are in $artifacts" >&2
    exit 1
}

# Screenshot of the game's window as ARTIFACTS/NNN-NAME.png; its path in $picture.
shot() {
    step=$((step + 1))
    picture=$(printf '%s/%03d-%s.png' "$artifacts" "$step" "$1")
    timeout 10 import -window "$win" "$picture" 2>/dev/null
}

# Fraction (0..1) of the picture that is not black.
lit() { convert "$1" -colorspace gray -threshold 1% -format '%[fx:mean]' info:; }
# Pixels that differ clearly between two pictures, within WxH+X+Y.
differ() { compare -metric AE -fuzz 8% "$1[$3]" "$2[$3]" null: 2>&1 | cut -d" " -f1; }
# Mean x of the bright pixels in the band where the ship flies (y 420..474),
# or -1 when there are almost none.
ship_x() {
    convert "$1" -crop 640x55+0+420 +repage -colorspace gray -threshold 45% txt:- |
        awk -F'[,:]' '/#FFFFFF|white/ { sum += $1; n++ } END { print (n > 150 ? int(sum / n) : -1) }'
}
ge() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

# Waits up to SECONDS for COMMAND to succeed, polling every 0.1 s.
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

start_display() {
    local fifo=$work/display
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    local number
    read -r -t 20 number <"$fifo" || fail "Xvfb did not start"
    export DISPLAY=:$number
}

window_found() { win=$(xdotool search --onlyvisible --name '^Zorvane$' 2>/dev/null | head -1) && [[ -n $win ]]; }
game_running() { kill -0 "$game" 2>/dev/null; }
game_ended() { ! game_running; }

# Starts the game and waits for its window, then for the first picture; the
# window id is read again then, once the renderer is sure to exist.
start_game() {
    # Under the sanitizers, leaks are left to the headless tests: the display
    # libraries (OpenGL drivers above all) keep allocations until exit.
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy ZORVANE_MESSAGEBOX=stderr \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ./zorvane) \
        >"$work/stdout" 2>"$work/stderr" &
    game=$!
    wait_for 20 window_found || fail "no visible window named Zorvane"
    sleep 1
    window_found || fail "the window went away"
    local geometry
    geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
    [[ $geometry == 640x480 ]] || fail "the window is $geometry, not 640x480"
    xdotool mousemove --window "$win" 320 240
}

# The title: a lit picture whose bottom stays still while the rest moves (the
# title drops in, then the prompt blinks); the intro's transitions move the
# whole picture and its splash holds still. Sets $title to a screenshot of it.
title_showing() {
    shot title || return 1
    title=$picture
    ge "$(lit "$title")" 0.5 || return 1
    local i moved=
    for i in 1 2 3 4 5 6 7 8; do
        sleep 0.05
        shot title-moves || return 1
        (($(differ "$title" "$picture" 640x60+0+420) > 20)) && return 1
        (($(differ "$title" "$picture" 640x410+0+0) > 50)) && moved=1
    done
    [[ -n $moved ]]
}

# The ship is at the bottom: the band it flies in differs from the title's.
ship_showing() {
    shot ship || return 1
    (($(differ "$title" "$picture" 640x55+0+420) > 400))
}

click() { xdotool mousedown 1 sleep 0.08 mouseup 1; }
# Esc held long enough for any poll to see it; a tap is let go before the
# next poll (Esc still held when the title screen starts would quit at once).
escape() { xdotool keydown Escape sleep 0.08 keyup Escape; }
escape_tap() { xdotool key Escape; }

# Up to 40 s of intro, then the title; a click; up to 20 s for the ship.
into_a_game() {
    wait_for 40 title_showing || fail "no title screen after the intro"
    click
    wait_for 20 ship_showing || fail "a click did not start a game"
}

# ---------------------------------------------------------------------------
start_display

echo "== run 1: title, a game, motion, fire, Esc, Esc"
start_game
into_a_game

# Motion: the ship slides left by about the mouse's motion (clamped at 0).
shot before-move
x0=$(ship_x "$picture")
for i in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove_relative -- -25 0; sleep 0.02; done
sleep 0.5
shot after-move
x1=$(ship_x "$picture")
echo "ship centre: $x0 -> $x1"
((x0 > 0 && x1 > 0 && x0 - x1 >= 100)) || fail "mouse motion did not move the ship ($x0 -> $x1)"

# Fire: with the button held the shot climbs through the enemy-free band just
# above the ship. Firing is held back until the wave has come out of the
# portal, so watch for up to 20 s.
shot no-shot
reference=$picture
column="24x84+$((x1 - 12))+322"
xdotool mousedown 1
fired=
end=$((SECONDS + 20))
while ((SECONDS <= end)); do
    shot firing || break
    if (($(differ "$reference" "$picture" "$column") > 30)); then
        fired=$picture
        break
    fi
done
xdotool mouseup 1
[[ -n $fired ]] || fail "holding the button fired no shot"
echo "shot seen: $fired"

escape_tap
game_over_title() { shot abandoned && (($(differ "$title" "$picture" 640x55+0+420) < 400)); }
wait_for 10 game_over_title || fail "Esc did not abandon the game for the title"
sleep 0.3
escape
wait_for 10 game_ended || fail "a second Esc at the title did not end the program"
wait "$game"
status=$?
game=
((status == 0)) || fail "the program ended with status $status after Esc at the title"
grep -q 'message box' "$work/stderr" && fail "a message box was shown"

echo "== run 2: a close request in the middle of a game"
start_game
into_a_game
sleep 2
"$xclose" "$win" || fail "xclose could not send the close request"
wait_for 2 game_ended || fail "the program did not end within 2 s of the close request"
wait "$game"
status=$?
game=
((status == 0)) || fail "the program ended with status $status after the close request"

echo "== run 3: SIGTERM in the middle of a game"
start_game
into_a_game
sleep 2
kill -TERM "$game"
wait_for 2 game_ended || fail "the program did not end within 2 s of SIGTERM"
wait "$game"
status=$?
game=
((status == 0)) || fail "the program ended with status $status after SIGTERM"

[[ -n ${E2E_KEEP:-} ]] || rm -rf "$artifacts" # E2E_KEEP=1 keeps the screenshots of a passing run
echo "window.sh: passed"
