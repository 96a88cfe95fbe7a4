#!/usr/bin/env bash
# One game for every build: the game and its data.lib built with clang play
# every replay of the corpus (recorded by the gcc build) to the end it was
# recorded with (label replay). A replay is refused when the pictures and
# sounds differ by a single byte, so this also holds clang's data.lib to the
# gcc build's. Only what the replays need is built; with --build-only, only
# that (.ci/run builds it so beside the stages before this one).
set -euo pipefail
cd "$(dirname "$0")/../.."
./setup.sh install game test clang fuzz hall
build=build/clang # the clang tree that 20-fuzz.sh shares (.ci/clang-tree)
.ci/clang-tree zorvane-headless
[[ ${1:-} == --build-only ]] && exit 0
ctest --test-dir "$build" -L replay --no-tests=error --output-on-failure -j2
count=$(ctest --test-dir "$build" -N -L replay | sed -n 's/^Total Tests: //p')
echo "25-clang: the clang build verified ${count:-0} replays"
