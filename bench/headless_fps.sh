#!/usr/bin/env bash
# Frames per second the headless host sustains with the autopilot playing
# (no trace file, no screenshots): FRAMES frames (default 200000) in a private
# copy of the game, timed on the wall clock. Goal: at least 2.5 x the frames per
# second of the build before the partial background copies (the README's figures).
# Usage: bench/headless_fps.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
build=${1:-build}
frames=${2:-200000}
exe=$build/zorvane-headless
[[ -x $exe ]] || { echo "no $exe: build the zorvane-headless target first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh archive: the build folder's own may hold a table that someone's
# games wrote, and the autopilot would play other games against it.
cp "$exe" "$work/"
"$build/zorvane-assets" "$work/data.lib" >/dev/null
start=$(date +%s%N)
"$work/zorvane-headless" --autopilot --until "$frames"
end=$(date +%s%N)
awk -v n="$frames" -v ns=$((end - start)) 'BEGIN {
    printf "headless with the autopilot: %d frames in %.2f s = %.0f frames/s\n",
           n, ns / 1e9, n / (ns / 1e9) }'
