#!/usr/bin/env bash
# Figures of the SDL game under a private Xvfb display (dummy audio driver),
# each beside the same figure of its anchor, measured in the same run:
#   - start of the process to its first presented frame, over STARTS starts
#     of each (default 15) taken in turn, the game and the minimal window
#     (bench_bare_presenter --mode minimal: a window, filled black and shown),
#     each ended at its first frame: the median of each and of the pairs'
#     ratios (goal: at most 1.15 x the minimal window's);
#   - CPU of the program plus the X server, every thread of each (the game's
#     mixer and timer threads, the X server's own), in nanoseconds of run time
#     (/proc/PID/task/*/schedstat), over windows of SECONDS (default 20), REPS
#     of each (default 3): at the title, and in actual play, where the
#     keyboard holds fire and sweeps the ship from side to side and only
#     seconds in which every presented frame was a frame of play count. The
#     anchor is the leanest of the bare presenters (a whole 640 x 480 frame
#     every 13 ms through SDL_BlitSurface onto the window's surface, through a
#     streaming texture of SDL's own renderer and of its software one, and
#     through the game's own conversion table), each measured the same way
#     (goals: play at most 1.0 x the leanest, the title at most 0.7 x);
#   - the interval between presented frames of play (goal: median 13-14 ms,
#     p99 under 16 ms);
#   - the game's peak memory (VmHWM) after its play.
# The game writes each present's time and scene with ZORVANE_FRAME_LOG, the
# anchors with BARE_FRAME_LOG.
# Usage: bench/window_figures.sh [BUILD_DIR] [SECONDS] [REPS] [STARTS]
# (STARTS_ONLY=1: the start-up figure alone)
set -euo pipefail
build=${1:-build}
seconds=${2:-20}
reps=${3:-3}
starts=${4:-15}
exe=$build/zorvane
bare=$build/bench_bare_presenter
for f in "$exe" "$bare"; do
    [[ -x $f ]] || { echo "no $f: build the zorvane and bench_bare_presenter targets first" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
work=$(mktemp -d)
cp "$exe" "$build/data.lib" "$work/"
xvfb= game= presenter= sweeper=
stop() { # pid: asked to end, then made to
    [[ -n $1 ]] || return 0
    kill "$1" 2>/dev/null || true
    for _ in $(seq 40); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
    kill -KILL "$1" 2>/dev/null || true
}
cleanup() {
    stop "$sweeper"
    stop "$game" # the game ends before its display does
    stop "$presenter"
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A private X server; started again should one end (an OpenGL client has
# taken one down), the figure measured over its end thrown away.
start_xvfb() {
    rm -f "$work/display"
    mkfifo "$work/display"
    # -noreset: a server that resets as its last client goes would still be
    # resetting as the next start connects (each start follows an end here).
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        >>"$work/xvfb.log" 2>&1 &
    xvfb=$!
    read -r number <"$work/display"
    export DISPLAY=:$number
}
x_alive() { # what was measured: false, and a new X server, when it ended meanwhile
    kill -0 "$xvfb" 2>/dev/null && return 0
    echo "the X server ended while measuring $1: that figure is left out" >&2
    start_xvfb
    return 1
}
start_xvfb

# Run time of every thread of process $1, in nanoseconds.
ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f\n", t }'; }
# Percent of one core used by process $1 and the X server over $seconds.
window_cpu() {
    local p0 x0 p1 x1
    p0=$(ns "$1") x0=$(ns "$xvfb")
    sleep "$seconds"
    p1=$(ns "$1") x1=$(ns "$xvfb")
    awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v s="$seconds" \
        'BEGIN { printf "%.2f %.2f\n", 100 * p / (s * 1e9), 100 * x / (s * 1e9) }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
first_frame_ms() { # start (ns), frame log
    for _ in $(seq 200); do [[ -s $2 ]] && break; sleep 0.02; done
    awk -v a="$1" 'NR == 1 { printf "%.1f\n", ($1 * 1000 - a) / 1e6 }' "$2"
}

run_game() { # frame log: the game started in the background, its pid in $game
    SDL_AUDIODRIVER=dummy ZORVANE_MESSAGEBOX=stderr ZORVANE_FRAME_LOG="$1" \
        "$work/zorvane" >/dev/null 2>"$work/stderr" &
    game=$!
}

# ---- start to the first frame, the anchor and the game in turn ----
: >"$work/starts"
for r in $(seq "$starts"); do
    rm -f "$work/bare_frames" "$work/start_frames"
    start=$(date +%s%N)
    BARE_FRAME_LOG="$work/bare_frames" "$bare" --mode minimal 10 >/dev/null 2>&1 &
    presenter=$!
    b=$(first_frame_ms "$start" "$work/bare_frames")
    stop "$presenter"
    presenter=
    start=$(date +%s%N)
    run_game "$work/start_frames"
    g=$(first_frame_ms "$start" "$work/start_frames")
    stop "$game"
    game=
    echo "$g $b" >>"$work/starts"
done
awk '{ print $1 }' "$work/starts" | median >"$work/game_start"
awk '{ print $2 }' "$work/starts" | median >"$work/bare_start"
awk '{ printf "%.4f\n", $1 / $2 }' "$work/starts" | median >"$work/start_ratio"
awk -v g="$(cat "$work/game_start")" -v b="$(cat "$work/bare_start")" \
    -v r="$(cat "$work/start_ratio")" -v n="$starts" 'BEGIN {
    printf "start to the first frame (medians of %d starts each, in turn): %.1f ms, the minimal window %.1f ms: %.2f x, median of the pairs %.2f x (goal: <= 1.15)\n", n, g, b, g / b, r }'

# STARTS_ONLY=1: the start-up figure alone.
[[ -n ${STARTS_ONLY:-} ]] && exit 0

# ---- the anchors: each bare presenter, the leanest taken ----
: >"$work/anchors"
for mode in blit texture texture-software table; do
    : >"$work/bare_cpu"
    for r in $(seq "$reps"); do
        rm -f "$work/bare_frames"
        if [[ $mode == texture-software ]]; then
            SDL_RENDER_DRIVER=software BARE_FRAME_LOG="$work/bare_frames" \
                "$bare" --mode texture $((seconds + 4)) >/dev/null 2>&1 &
        else
            BARE_FRAME_LOG="$work/bare_frames" "$bare" --mode "$mode" $((seconds + 4)) \
                >/dev/null 2>&1 &
        fi
        presenter=$!
        sleep 2
        window_cpu "$presenter" >"$work/one_cpu"
        wait "$presenter" || true
        presenter=
        x_alive "bare presenter $mode" && cat "$work/one_cpu" >>"$work/bare_cpu"
    done
    [[ -s $work/bare_cpu ]] || continue
    [[ -s $work/bare_frames ]] || { echo "bare presenter $mode: showed nothing" >&2; continue; }
    echo "$mode $(awk '{ print $1 + $2 }' "$work/bare_cpu" | median) $(tr '\n' ' ' <"$work/bare_cpu")" >>"$work/anchors"
done
awk '{ printf "bare presenter, %s: %.2f%% of a core, program + X server (windows:", $1, $2
       for (i = 3; i <= NF; i += 2) printf " %.2f + %.2f", $i, $(i + 1); print ")" }' "$work/anchors"
read -r lean_mode bare_total < <(sort -k2 -g "$work/anchors" | head -1 | awk '{ print $1, $2 }')
echo "the leanest: $lean_mode"

# ---- the game ----
run_game "$work/frames"
for _ in $(seq 200); do [[ -s $work/frames ]] && break; sleep 0.02; done

sleep 9 # the intro is over, the title has dropped in
: >"$work/title_cpu"
for r in $(seq "$reps"); do window_cpu "$game" >>"$work/title_cpu"; done
x_alive "the title" || { echo "no figures of the game" >&2; exit 1; }

# Play: fire held, the ship swept from side to side, and a fresh Space now
# and then, which starts the next game and skips the table.
win=$(xdotool search --onlyvisible --name '^Zorvane$' | head -1)
xdotool windowfocus "$win" 2>/dev/null || true
(
    xdotool keydown Control_L
    while :; do
        for key in Left Right; do
            xdotool key space keydown "$key"
            sleep 0.45
            xdotool keyup "$key"
        done
    done
) &
sweeper=$!
# Samples of the run time every second while it plays.
: >"$work/samples"
# (a game rarely plays long unattended: its taunts, portals and deaths are no
# play, so several times the windows asked for are sampled)
play_for=$((seconds * reps * 8 + 30))
for _ in $(seq "$play_for"); do
    echo "$(date +%s%6N) $(ns "$game") $(ns "$xvfb")" >>"$work/samples"
    sleep 1
done
stop "$sweeper"
sweeper=
x_alive "play" || { echo "no figures of play" >&2; exit 1; }
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game/status")

# A window of play is SECONDS of one-second samples in each of which every
# presented frame was a frame of play, added up in order (a game rarely lasts
# that long unattended: the deaths, gloats and titles between are left out).
awk -v s="$seconds" -v reps="$reps" '
FNR == NR { ft[++nf] = $1; fs[nf] = $3; next }
{ st[++ns] = $1; sp[ns] = $2; sx[ns] = $3 }
END {
    f = 1
    for (i = 1; i < ns && found < reps; i++) {
        while (f <= nf && ft[f] < st[i]) f++
        ok = 1; count = 0
        for (k = f; k <= nf && ft[k] <= st[i + 1]; k++) { count++; if (fs[k] != "game") ok = 0 }
        if (!ok || count == 0) continue
        t += st[i + 1] - st[i]; p += sp[i + 1] - sp[i]; x += sx[i + 1] - sx[i]
        if (t >= s * 1e6) {
            printf "%.2f %.2f\n", 100 * p / (t * 1e3), 100 * x / (t * 1e3)
            found++; t = p = x = 0
        }
    }
}' "$work/frames" "$work/samples" >"$work/play_cpu"

report() { # label, file, goal
    if [[ ! -s $2 ]]; then
        echo "CPU $1: no window of ${seconds} s (goal: <= $3 x the leanest presenter)"
        return
    fi
    local game_med xvfb_med total
    game_med=$(awk '{ print $1 }' "$2" | median)
    xvfb_med=$(awk '{ print $2 }' "$2" | median)
    total=$(awk '{ print $1 + $2 }' "$2" | median)
    awk -v l="$1" -v g="$game_med" -v x="$xvfb_med" -v t="$total" -v b="$bare_total" -v n="$(wc -l <"$2")" \
        -v s="$seconds" -v goal="$3" 'BEGIN {
        printf "CPU %s: %.2f%% of a core (game %.2f%% + X server %.2f%%, every thread, median of %d windows of %d s), the leanest presenter %.2f%%: %.2f x (goal: <= %s)\n",
               l, t, g, x, n, s, b, t / b, goal }'
}
report "at the title" "$work/title_cpu" 0.7
report "in play" "$work/play_cpu" 1.0
echo "the game's peak memory: $(awk -v k="$peak_kb" 'BEGIN { printf "%.1f MB", k / 1024 }')"

# Intervals between presented frames of play.
awk 'NR > 1 && $3 == "game" && prev == "game" { printf "%.3f\n", ($1 - t) / 1000 }
     { t = $1; prev = $3 }' "$work/frames" | sort -n >"$work/intervals"
awk '{ d[NR] = $1 }
     END {
        if (NR == 0) { print "frame interval in play: no frames of play"; exit }
        printf "frame interval in play: %d frames, median %.2f ms, p99 %.2f ms, max %.2f ms (goal: median 13-14, p99 < 16)\n",
               NR, d[int(NR * 0.5) + 1], d[int(NR * 0.99) + 1], d[NR]
     }' "$work/intervals"
