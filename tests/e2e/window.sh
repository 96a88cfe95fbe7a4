#!/usr/bin/env bash
# The real program in a real window, played the way a player would, under a
# private Xvfb display with SDL's dummy audio driver.
#   1. The window "Zorvane" appears at 640 x 480; after the intro the title
#      screen shows (mostly not black, moving); a click starts a game (the
#      ship appears at the bottom); mouse motion moves the ship; the button
#      fires (the shot climbs above the ship); Esc abandons the game (the
#      title again, its scene named in the game's frame log; a game whose
#      ship was shot down first does not count, and Esc is tried in another)
#      and a second Esc ends the program with status 0.
#   2. A close request (WM_DELETE_WINDOW) in the middle of a game ends the
#      program at once with status 0.
#      With a hall that never answers, the close still takes under a second
#      (the game waits half a second at most) and the game waiting stays.
#   3. The same with SIGTERM, which SDL turns into a quit request, and with
#      SIGHUP (the terminal that started it closed); each keeps the game's
#      replay.
#   4. The window on a desktop: its class "zorvane" (the desktop entry's
#      StartupWMClass) and the ship as its icon; --scale 2 on this 1024 x 768
#      screen is lowered to 1 with one line on stderr; without a sound device
#      one line of ours and none of ALSA's.
#   5. -fs with no window manager: the window covers the screen and the whole
#      picture shows (its four corners look as they do in the window).
#   6. --scale 2 on a 1600 x 1200 screen opens at 1280 x 960, without a word.
#   7. The music, through SDL's disk audio driver: the title's plays at the
#      title, N switches it off (nothing after its fade, "music = no" in the
#      settings file); with --no-music the window is silent at the title.
# Screenshots of a failing run are kept in ARTIFACTS. The displays are the
# first free ones, or E2E_DISPLAY's number when it is set (tests/e2e/xvfb.sh).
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

source "$(dirname "$0")/xvfb.sh"
game= step=0 standin=
cleanup() {
    [[ -n $game ]] && kill -KILL "$game" 2>/dev/null
    [[ -n $standin ]] && kill "$standin" 2>/dev/null
    stop_xvfbs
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

# Screenshot of the game's window (or of WINDOW) as ARTIFACTS/NNN-NAME.png;
# its path in $picture.
shot() {
    step=$((step + 1))
    picture=$(printf '%s/%03d-%s.png' "$artifacts" "$step" "$1")
    timeout 10 import -window "${2:-$win}" "$picture" 2>/dev/null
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

# A private display of WxH (default 1024x768), without a window manager.
start_display() { start_xvfb "$work" "$@" || fail "no display for the game"; }

window_found() { win=$(xdotool search --onlyvisible --name '^Zorvane$' 2>/dev/null | head -1) && [[ -n $win ]]; }
game_running() { kill -0 "$game" 2>/dev/null; }
game_ended() { ! game_running; }

# The sound the game gets: none that plays, by default.
sound=(SDL_AUDIODRIVER=dummy)

# Starts the game with ARGS and waits for its window, then for the first
# picture; the window id is read again then, once the renderer is sure to exist.
launch() {
    # Under the sanitizers, leaks are left to the headless tests: the display
    # libraries (OpenGL drivers above all) keep allocations until exit.
    # The replays of its games go into the work folder, not the player's; the
    # frame log names the scene of each frame shown.
    (cd "$work" && exec env "${sound[@]}" ZORVANE_MESSAGEBOX=stderr XDG_DATA_HOME="$work/data" \
        ZORVANE_FRAME_LOG="$work/frames" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ./zorvane "$@") \
        >"$work/stdout" 2>"$work/stderr" &
    game=$!
    wait_for 20 window_found || fail "no visible window named Zorvane"
    sleep 1
    window_found || fail "the window went away"
}

# The window's place and size, as X+Y WxH.
placement() {
    xdotool getwindowgeometry "$win" |
        awk '/Position:/ { split($2, p, ","); pos = p[1] "+" p[2] } /Geometry:/ { print pos, $2 }'
}
window_size() { placement | cut -d" " -f2; }

start_game() {
    launch "$@"
    local geometry
    geometry=$(window_size)
    [[ $geometry == 640x480 ]] || fail "the window is $geometry, not 640x480"
    xdotool mousemove --window "$win" 320 240
}

# SIGTERM (or SIGNAL), and the program ends at once with status 0 (within
# SECONDS, 2 by default: the intro's splash holds for 3 s and its transitions
# read no messages, so a game stopped in its intro is given longer).
stop_game() {
    local within=${1:-2} signal=${2:-TERM}
    kill "-$signal" "$game"
    wait_for "$within" game_ended || fail "the program did not end within $within s of SIG$signal"
    wait "$game"
    local status=$?
    game=
    ((status == 0)) || fail "the program ended with status $status after SIG$signal"
}

# How many replays the games played so far have left.
replays_kept() { find "$work/data/zorvane/replays" -name '*.zvr' 2>/dev/null | wc -l; }

# The game's stderr is exactly LINES.
stderr_is() {
    local want
    want=$(printf '%s\n' "$@")
    [[ $(cat "$work/stderr") == "$want" ]] ||
        fail "stderr is not what it should be; wanted:"$'\n'"$want"
}

# The title: a lit picture whose bottom stays still while the rest moves (the
# title drops in, then the prompt blinks); the intro's transitions move the
# whole picture and its splash holds still. Sets $title to a screenshot of it.
title_showing() {
    shot title || return 1
    title=$picture
    cp "$title" "$work/title.png" # the picture in a window, for the full-screen run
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

# The scene the game named for the frame it showed last, from its frame log;
# how many frames it has shown; the scenes since frame FROM, each run of
# frames of one scene once. The pictures cannot tell the title from the
# ship's death (the band the ship flies in is as empty), the log can.
scene_now() { tail -n 1 "$work/frames" 2>/dev/null | cut -d" " -f3; }
frames_shown() { wc -l <"$work/frames"; }
scenes_since() { tail -n "+$(($1 + 1))" "$work/frames" | cut -d" " -f3 | uniq; }

# The title is up; should the game have ended its own way and its score made
# the table, a name is typed on the way.
title_back() {
    case $(scene_now) in
    title) return 0 ;;
    entry) [[ -z $typed ]] && xdotool type --delay 50 ZV && xdotool key Return && typed=1 ;;
    esac
    return 1
}

# Esc tapped in play: true when the game was abandoned for the title; false
# when the ship was shot down before the Esc was read (under load the checks
# before it take long), so that the game ended its own way (its death, the
# game-over taunt, perhaps the table) and only then showed the title.
abandon_game() {
    local from
    from=$(frames_shown)
    typed=
    escape_tap
    wait_for 40 title_back || fail "no title after Esc in play"
    ! scenes_since "$from" | grep -qxE 'death|gameover|entry|table'
}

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
# portal, and each shot crosses the band in a few frames, which screenshots
# a second apart on a loaded machine mostly miss: watch for up to 40 s.
shot no-shot
reference=$picture
column="24x84+$((x1 - 12))+322"
xdotool mousedown 1
fired=
end=$((SECONDS + 40))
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

abandoned=
for attempt in 1 2 3; do
    abandon_game && abandoned=1 && break
    echo "the ship was shot down before Esc was read; Esc again in a new game"
    click
    wait_for 20 ship_showing || fail "a click did not start a game"
done
[[ -n $abandoned ]] || fail "Esc did not abandon the game for the title"
# The title reads the keys before it shows its first frame.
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

echo "== run 2b: a close request while a hall that never answers holds a game"
# A game waits in the outbox and the stand-in hall takes the connection and
# never answers: the game waits for it at most 400 ms, so the window closes
# within half a second of the request (a second allowed on a loaded machine).
hall=$work/hall
mkdir -p "$hall" "$work/data/zorvane/outbox"
python3 "$(dirname "$0")/../hall/standin.py" silent "$hall" &
standin=$!
wait_for 10 test -s "$hall/port" || fail "the stand-in hall did not start"
printf 'ZVRP' >"$work/data/zorvane/outbox/000000000000001-1-1.zvr"
start_game --hall "http://127.0.0.1:$(cat "$hall/port")"
into_a_game
wait_for 10 test -s "$hall/connections" || fail "the game never reached the hall"
asked=$(date +%s%N)
"$xclose" "$win" || fail "xclose could not send the close request"
while game_running && (($(date +%s%N) - asked < 3000000000)); do sleep 0.02; done
took=$((($(date +%s%N) - asked) / 1000000))
kill "$standin" 2>/dev/null
standin=
wait "$game"
status=$?
game=
((status == 0)) || fail "the program ended with status $status after the close request"
((took < 1000)) || fail "the window took $took ms to close while the hall did not answer"
echo "the window closed $took ms after the request"
[[ -f $work/data/zorvane/outbox/000000000000001-1-1.zvr ]] ||
    fail "the game waiting for the hall left the outbox"
rm -rf "$hall" "$work/data/zorvane/outbox"

for signal in TERM HUP; do
    echo "== run 3: SIG$signal in the middle of a game"
    kept=$(replays_kept)
    start_game
    into_a_game
    sleep 2
    stop_game 2 "$signal"
    (($(replays_kept) == kept + 1)) || fail "the game ended by SIG$signal left no replay"
done

echo "== run 4: the window's class and icon, --scale 2 on 1024 x 768, no sound device"
# ALSA asked for a card that is not there: no sound device on any machine.
sound=(SDL_AUDIODRIVER=alsa AUDIODEV=hw:99)
launch --scale 2
[[ $(window_size) == 640x480 ]] || fail "--scale 2 on 1024 x 768 opened at $(window_size), not 640x480"
[[ $(xprop -id "$win" WM_CLASS) == 'WM_CLASS(STRING) = "zorvane", "zorvane"' ]] ||
    fail "the window's class is not zorvane: $(xprop -id "$win" WM_CLASS)"
# _NET_WM_ICON: width, height, then one ARGB value a pixel; the ship covers
# part of its square, the rest is transparent.
icon=$(xprop -id "$win" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n' |
    awk 'NR == 1 { w = $1 } NR == 2 { h = $1 } NR > 2 { n++; if ($1 >= 16777216) solid++ }
         END { printf "%sx%s %d %d", w, h, n, solid }')
read -r icon_size icon_pixels icon_solid <<<"$icon"
[[ $icon_size == 64x64 && $icon_pixels == 4096 ]] || fail "the window's icon is not 64 x 64 ($icon)"
((icon_solid > 400 && icon_solid < 3700)) || fail "the window's icon shows no ship ($icon_solid of 4096 pixels)"
stop_game 8
stderr_is "zorvane: --scale 2 (1280 x 960) does not fit the screen's usable 1024 x 768; using --scale 1" \
    "zorvane: no sound device could be opened; sound is off"
sound=(SDL_AUDIODRIVER=dummy)

echo "== run 5: -fs with no window manager"
launch -fs
[[ $(placement) == "0+0 1024x768" ]] || fail "-fs opened at $(placement), not over the whole 1024 x 768 screen"
# The screen brought back to 640 x 480: each corner as the window showed it.
corners_match() {
    shot full-screen root || return 1
    convert "$picture" -sample '640x480!' "$work/screen.png" || return 1
    local corner
    for corner in 64x64+0+0 64x64+576+0 64x64+0+416 64x64+576+416; do
        (($(differ "$work/title.png" "$work/screen.png" "$corner") < 200)) || return 1
    done
}
wait_for 40 corners_match || fail "-fs does not show the whole picture (see the last full-screen shot)"
stop_game 8
stderr_is

echo "== run 6: --scale 2 on 1600 x 1200"
start_display 1600x1200
launch --scale 2
[[ $(window_size) == 1280x960 ]] || fail "--scale 2 on 1600 x 1200 opened at $(window_size), not 1280x960"
stop_game 8
stderr_is

echo "== run 7: the music at the title, N, --no-music"
# The RMS of 16-bit samples of FILE from byte FROM for BYTES bytes (to its end without).
rms() {
    tail -c +$(($2 + 1)) "$1" | head -c "${3:-2000000000}" | od -An -v -td2 -w2 |
        awk '{ s += $1 * $1; n++ } END { printf "%d", n ? sqrt(s / n) : 0 }'
}
second=$((22050 * 4)) # bytes of a second at the 22050 Hz stereo the game asks for
sound=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" XDG_CONFIG_HOME="$work/config")
launch
wait_for 40 title_showing || fail "no title screen after the intro"
sleep 2
at_n=$(stat -c %s "$work/sound.raw")
xdotool key n
sleep 2.5
stop_game
# The fade takes a quarter of a second; a loaded machine may take as long again
# to hand the key over.
heard=$(rms "$work/sound.raw" $((at_n - 2 * second)) $((2 * second)))
after=$(rms "$work/sound.raw" $((at_n + second * 5 / 4)))
echo "the title's music: RMS $heard; after N: $after"
((heard > 200)) || fail "no music at the title (RMS $heard)"
((after == 0)) || fail "music after N switched it off (RMS $after)"
grep -qx 'music = no' "$work/config/zorvane/zorvane.conf" || fail "N did not keep 'music = no'"
rm -rf "$work/config" "$work/sound.raw"
launch --no-music
wait_for 40 title_showing || fail "no title screen after the intro"
sleep 2
stop_game
silent=$(rms "$work/sound.raw" 0)
((silent == 0)) || fail "--no-music: sound at the title (RMS $silent)"
sound=(SDL_AUDIODRIVER=dummy)

[[ -n ${E2E_KEEP:-} ]] || rm -rf "$artifacts" # E2E_KEEP=1 keeps the screenshots of a passing run
echo "window.sh: passed"
