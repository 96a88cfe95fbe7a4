#!/usr/bin/env bash
# Builds the browser version into BUILD (default build/web) with Debian's
# emscripten: index.html, zorvane.js, zorvane.wasm and zorvane.data there are
# the whole page. Nothing is downloaded: the archive is drawn by the native
# tools, built inside BUILD/native, or taken from the native build of this
# tree that ZORVANE_NATIVE_BUILD names (brought up to date, its settings kept).
#   web/build.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/web}
command -v emcmake >/dev/null || { echo "web/build.sh: emcmake not found (install emscripten)" >&2; exit 1; }
# emcc's JavaScript tools need Debian's node modules (acorn), wherever the
# node on PATH comes from, and Debian's own python3 for its scripts.
acorn=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn$' || true)
export NODE_PATH=${acorn:+$(dirname "$acorn")}${NODE_PATH:+:$NODE_PATH}
[[ -x /usr/bin/python3 ]] && export EMSDK_PYTHON=/usr/bin/python3
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZORVANE_NATIVE_BUILD="${ZORVANE_NATIVE_BUILD:-}" >/dev/null
cmake --build "$build" -j"${JOBS:-2}"
