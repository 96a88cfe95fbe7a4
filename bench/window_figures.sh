#!/usr/bin/env bash
# Figures of the SDL game under a private Xvfb display (dummy audio driver):
#   - time from the start of the process to the first presented frame (goal < 150 ms);
#   - CPU used at the title and during a game, over SECONDS each (goal <= 5% of one core);
#   - the interval between presented frames outside the vertical-blank scenes
#     (goal: median 13-14 ms, 99th percentile under 16 ms).
# The game writes each present's time with ZORVANE_FRAME_LOG. It runs as a
# player would start it (only the audio driver is chosen), so the figures are
# those of its default presentation.
# Usage: bench/window_figures.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-5}
exe=$build/zorvane
[[ -x $exe ]] || { echo "no $exe: build the zorvane target first" >&2; exit 2; }
for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
work=$(mktemp -d)
cp "$exe" "$build/data.lib" "$work/"
xvfb= game=
cleanup() {
    if [[ -n $game ]]; then # the game ends before its display does
        kill "$game" 2>/dev/null || true
        for _ in $(seq 40); do kill -0 "$game" 2>/dev/null || break; sleep 0.05; done
        kill -KILL "$game" 2>/dev/null || true
    fi
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$work/display"
export DISPLAY=:$number

start=$(date +%s%N)
SDL_AUDIODRIVER=dummy ZORVANE_MESSAGEBOX=stderr ZORVANE_FRAME_LOG="$work/frames" \
    "$work/zorvane" >/dev/null 2>"$work/stderr" &
game=$!
for _ in $(seq 100); do [[ -s $work/frames ]] && break; sleep 0.05; done
first=$(head -1 "$work/frames" | cut -d' ' -f1)
awk -v a="$start" -v b="$first" 'BEGIN { printf "start to the first frame: %.0f ms (goal: < 150 ms)\n", (b * 1000 - a) / 1e6 }'

hz=$(getconf CLK_TCK)
cpu() { # percent of one core over $seconds
    local before after
    before=$(awk '{print $14 + $15}' "/proc/$game/stat")
    sleep "$seconds"
    after=$(awk '{print $14 + $15}' "/proc/$game/stat")
    awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}
sleep 9 # the intro is over, the title has dropped in
echo "CPU at the title: $(cpu)% of one core over ${seconds} s (goal: <= 5%)"
win=$(xdotool search --onlyvisible --name '^Zorvane$' | head -1)
xdotool mousemove --window "$win" 320 240 mousedown 1 sleep 0.08 mouseup 1
sleep 1 # the title's exit; the taunt
echo "CPU in a game: $(cpu)% of one core over ${seconds} s (taunt, wave entrance, play; goal: <= 5%)"

# Intervals between presents not preceded by a vertical-blank wait.
awk 'NR > 1 && $2 == 0 && prev_flag == 0 { printf "%.3f\n", ($1 - prev) / 1000 }
     { prev = $1; prev_flag = $2 }' "$work/frames" | sort -n >"$work/intervals"
awk '{ d[NR] = $1 }
     END {
        printf "frame interval outside the vertical-blank scenes: %d frames, median %.2f ms, p99 %.2f ms, max %.2f ms (goal: median 13-14, p99 < 16)\n",
               NR, d[int(NR * 0.5) + 1], d[int(NR * 0.99) + 1], d[NR]
     }' "$work/intervals"
