#!/usr/bin/env bash
# CPU used by the SDL game while its paced loops idle between 13 ms frames.
# Runs build/zorvane for 5 s under a private Xvfb display with the dummy audio
# driver and nothing else chosen (as a player would start it), and reads the
# process's CPU ticks from /proc.
# Usage: bench/idle_cpu.sh [BUILD_DIR]   (goal: at most 5% of one core)
set -euo pipefail
build=${1:-build}
exe=$build/zorvane
[[ -x $exe ]] || { echo "no $exe: build the zorvane target first" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 2; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
game=
cleanup() {
    if [[ -n $game ]]; then # the game ends before its display does
        kill "$game" 2>/dev/null || true
        for _ in $(seq 40); do kill -0 "$game" 2>/dev/null || break; sleep 0.05; done
        kill -KILL "$game" 2>/dev/null || true
    fi
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
sleep 1

DISPLAY=$display SDL_AUDIODRIVER=dummy ZORVANE_MESSAGEBOX=stderr "$exe" >/dev/null 2>&1 &
game=$!
sleep 2 # past start-up and loading

ticks() { awk '{print $14 + $15}' "/proc/$game/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep 5
after=$(ticks)
percent=$(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "%.1f", 100 * t / hz / 5 }')
echo "idle CPU: ${percent}% of one core over 5 s (goal: <= 5%)"
awk -v p="$percent" 'BEGIN { exit !(p <= 5) }'
