#!/usr/bin/env bash
# Set up a Debian 12 machine for Zorvane and build it.
#   ./setup.sh run [ARGS...]    install what the game needs, build, start the game windowed
#   ./setup.sh test             install what the game and the tests need, build, run every test
#   ./setup.sh web              install what the browser build needs, build it into build/web
#                               and serve it at http://127.0.0.1:8000/ until Ctrl+C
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
    echo "usage: ./setup.sh run [game arguments] | ./setup.sh test | ./setup.sh web |" \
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
    install_sets game web
    JOBS=$jobs web/build.sh build/web
    echo "setup.sh: the game is at http://127.0.0.1:8000/ (Ctrl+C stops the server)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build/web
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
