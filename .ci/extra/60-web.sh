#!/usr/bin/env bash
# The browser build with Debian's emscripten, then its tests (label web): the
# game's trigonometry the same in WebAssembly, and the page in headless
# Chromium (played, a scripted game against zorvane-headless frame for frame,
# games recorded in the page verified by zorvane-headless, the scores kept
# across a reload, a damaged stored table replaced).
set -euo pipefail
cd "$(dirname "$0")/../.."
./setup.sh install game web
command -v chromium >/dev/null || { echo "60-web: chromium is not installed" >&2; exit 1; }
web/build.sh build/web
ctest --test-dir build/web -L web --output-on-failure --timeout 600
count=$(ctest --test-dir build/web -N -L web | sed -n 's/^Total Tests: //p')
if [[ ${count:-0} -lt 2 ]]; then
    echo "60-web: only ${count:-0} web test(s) in build/web" >&2
    exit 1
fi
