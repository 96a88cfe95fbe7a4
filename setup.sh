#!/usr/bin/env bash
# Set up a Debian 12 machine for Zorvane and build it.
#   ./setup.sh run [ARGS...]    install what the game needs, build, start the game windowed
#   ./setup.sh test             install what the game and the tests need, build, run every test
#   ./setup.sh web [--port N]   install what the browser build needs, build it into build/web
#                               and serve it at http://127.0.0.1:N/ (8000) until Ctrl+C
#   ./setup.sh install SET...   install the packages of the named sets only (the CI steps)
#   ./setup.sh list SET...      print those packages, one a line; nothing is installed
# The sets are in packages.txt; apt-get runs only when a package is missing,
# through sudo when you are not root.
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
[[ $# -gt 0 ]] && shift

# The packages of the sets named, in the order packages.txt lists them.
packages_of() {
    local set line
    for set in "$@"; do
        grep -q "^\[$set\]" packages.txt ||
            { echo "setup.sh: packages.txt has no set '$set'" >&2; return 2; }
    done
    local wanted=" $* "
    set=
    while IFS= read -r line || [[ -n $line ]]; do
        line=${line%%#*}
        line=${line//[[:space:]]/}
        if [[ $line =~ ^\[(.+)\]$ ]]; then
            set=${BASH_REMATCH[1]}
        elif [[ -n $line && $wanted == *" $set "* ]]; then
            echo "$line"
        fi
    done <packages.txt | awk '!seen[$0]++'
}

install_sets() {
    local all missing=() pkg
    all=$(packages_of "$@") || exit 2
    for pkg in $all; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    ((${#missing[@]} == 0)) && return 0
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null ||
            { echo "setup.sh: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    echo "setup.sh: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    # Through env, which sudo does not filter as it does the caller's environment.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

usage() {
    echo "usage: ./setup.sh run [game arguments] | ./setup.sh test | ./setup.sh web [--port N] |" \
        "./setup.sh install SET... | ./setup.sh list SET..." >&2
    exit 2
}

jobs=2
case $mode in
run)
    install_sets game
    cmake -S . -B build/game -DZORVANE_TESTS=OFF -DZORVANE_BENCH=OFF
    cmake --build build/game -j"$jobs"
    exec build/game/zorvane "$@"
    ;;
test)
    install_sets game test
    cmake -S . -B build/test
    cmake --build build/test -j"$jobs"
    # A test that hangs fails after two minutes instead of stalling the run.
    ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 120
    ;;
web)
    port=8000
    while (($# > 0)); do
        case $1 in
        --port) (($# > 1)) || usage; port=$2; shift 2 ;;
        --port=*) port=${1#--port=}; shift ;;
        *) usage ;;
        esac
    done
    [[ $port =~ ^[0-9]{1,5}$ ]] && ((10#$port >= 1 && 10#$port <= 65535)) ||
        { echo "setup.sh web: --port takes a number from 1 to 65535, not '$port'" >&2; exit 2; }
    port=$((10#$port))
    install_sets game web
    # A port already taken is said now, not after the build.
    python3 web/serve.py --check "$port" || exit 1
    JOBS=$jobs web/build.sh build/web
    exec python3 web/serve.py "$port" build/web
    ;;
install)
    (($# > 0)) || usage
    install_sets "$@"
    ;;
list)
    (($# > 0)) || usage
    packages_of "$@"
    ;;
*)
    usage
    ;;
esac
