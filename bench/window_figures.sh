#!/usr/bin/env bash
# Figures of the SDL game under a private Xvfb display (dummy audio driver),
# each beside the same figure of the anchor, bench_bare_presenter: a bare SDL
# program that shows a whole 640 x 480 frame every 13 ms through the same
# window path (the window's own pixels, no renderer).
#   - start of the process to its first presented frame, over STARTS starts
#     of each (default 15) taken in turn, game and anchor, each ended at its
#     first frame: the median of each and of the pairs' ratios (goal: at most
#     1.3 x the anchor's);
#   - CPU of the program plus the X server, in nanoseconds of run time
#     (/proc/PID/schedstat), over windows of SECONDS (default 20), REPS of each
#     (default 3): at the title, and in actual play, where the keyboard holds
#     fire and sweeps the ship from side to side and only seconds in which
#     every presented frame was a frame of play count (goal: at most 1.0 x the
#     anchor's);
#   - the interval between presented frames of play (goal: median 13-14 ms,
#     p99 under 16 ms).
# The game writes each present's time and scene with ZORVANE_FRAME_LOG, the
# anchor with BARE_FRAME_LOG.
# Usage: bench/window_figures.sh [BUILD_DIR] [SECONDS] [REPS] [STARTS]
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
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$work/display"
export DISPLAY=:$number

ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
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
    BARE_FRAME_LOG="$work/bare_frames" "$bare" 10 >/dev/null 2>&1 &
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
    printf "start to the first frame (medians of %d starts each, in turn): %.1f ms, the bare presenter %.1f ms: %.2f x, median of the pairs %.2f x (goal: <= 1.3)\n", n, g, b, g / b, r }'

# ---- the anchor ----
: >"$work/bare_cpu"
for r in $(seq "$reps"); do
    rm -f "$work/bare_frames"
    BARE_FRAME_LOG="$work/bare_frames" "$bare" $((seconds + 4)) >/dev/null 2>&1 &
    presenter=$!
    sleep 2
    window_cpu "$presenter" >>"$work/bare_cpu"
    wait "$presenter" || true
    presenter=
done
bare_total=$(awk '{ print $1 + $2 }' "$work/bare_cpu" | median)

# ---- the game ----
run_game "$work/frames"
for _ in $(seq 200); do [[ -s $work/frames ]] && break; sleep 0.02; done

sleep 9 # the intro is over, the title has dropped in
: >"$work/title_cpu"
for r in $(seq "$reps"); do window_cpu "$game" >>"$work/title_cpu"; done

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
play_for=$((seconds * reps * 4 + 30))
for _ in $(seq "$play_for"); do
    echo "$(date +%s%6N) $(ns "$game") $(ns "$xvfb")" >>"$work/samples"
    sleep 1
done
stop "$sweeper"
sweeper=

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

report() { # label, file
    if [[ ! -s $2 ]]; then
        echo "CPU $1: no window of ${seconds} s (goal: <= 1.0 x the bare presenter)"
        return
    fi
    local game_med xvfb_med total
    game_med=$(awk '{ print $1 }' "$2" | median)
    xvfb_med=$(awk '{ print $2 }' "$2" | median)
    total=$(awk '{ print $1 + $2 }' "$2" | median)
    awk -v l="$1" -v g="$game_med" -v x="$xvfb_med" -v t="$total" -v b="$bare_total" -v n="$(wc -l <"$2")" \
        -v s="$seconds" 'BEGIN {
        printf "CPU %s: %.2f%% of a core (game %.2f%% + X server %.2f%%, median of %d windows of %d s), the bare presenter %.2f%%: %.2f x (goal: <= 1.0)\n",
               l, t, g, x, n, s, b, t / b }'
}
awk '{ printf "%.2f\n", $1 + $2 }' "$work/bare_cpu" | tr '\n' ' ' | sed 's/^/bare presenter windows (program + X server, % of a core): /; s/$/\n/'
report "at the title" "$work/title_cpu"
report "in play" "$work/play_cpu"

# Intervals between presented frames of play.
awk 'NR > 1 && $3 == "game" && prev == "game" { printf "%.3f\n", ($1 - t) / 1000 }
     { t = $1; prev = $3 }' "$work/frames" | sort -n >"$work/intervals"
awk '{ d[NR] = $1 }
     END {
        if (NR == 0) { print "frame interval in play: no frames of play"; exit }
        printf "frame interval in play: %d frames, median %.2f ms, p99 %.2f ms, max %.2f ms (goal: median 13-14, p99 < 16)\n",
               NR, d[int(NR * 0.5) + 1], d[int(NR * 0.99) + 1], d[NR]
     }' "$work/intervals"
