#!/usr/bin/env bash
# The browser build with Debian's emscripten, which must compile without a
# warning, then its tests (label web): the game's trigonometry the same in
# WebAssembly, the page's stand-ins for Linux's file calls, the server of
# ./setup.sh web, and the page in headless Chromium (played, paused by a lost
# pointer, focus or tab, its keys kept from the browser, a scripted game
# against zorvane-headless frame for frame, games recorded in the page
# verified by zorvane-headless, the scores kept across a reload, each kind of
# damaged stored table replaced), the page on a phone's screen played by
# touch and replayed by zorvane-headless, offline after one visit, and in
# headless Firefox (it draws, a click starts a game, a scripted game against
# zorvane-headless), games sent to zorvane-hall and watched from its table,
# the page's outbox. With --build-only it builds (and checks the build for
# warnings) and stops: .ci/run builds it so beside the stages before this one.
set -euo pipefail
cd "$(dirname "$0")/../.."
./setup.sh install game web hall
command -v chromium >/dev/null || { echo "15-web: chromium is not installed" >&2; exit 1; }
command -v firefox-esr >/dev/null || { echo "15-web: firefox-esr is not installed" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The native tools (data.lib, zorvane-headless, zorvane-hall) come from the
# test build that ./setup.sh test made, when it is there.
native=build/web/native
if [[ -f build/test/CMakeCache.txt ]]; then
    native=$PWD/build/test
    export ZORVANE_NATIVE_BUILD=$native
fi
web/build.sh build/web 2>&1 | tee "$log"
if grep -q 'warning:' "$log"; then
    echo "15-web: the browser build has warnings:" >&2
    grep 'warning:' "$log" >&2
    exit 1
fi
# The hall of fame that the page's hall test serves it from.
cmake --build "$native" --target zorvane-hall -j"${JOBS:-2}"
[[ ${1:-} == --build-only ]] && exit 0
export ZORVANE_HALL_REQUIRED=1
ctest --test-dir build/web -L web --output-on-failure --timeout 600
count=$(ctest --test-dir build/web -N -L web | sed -n 's/^Total Tests: //p')
if [[ ${count:-0} -lt 4 ]]; then
    echo "15-web: only ${count:-0} web test(s) in build/web" >&2
    exit 1
fi
