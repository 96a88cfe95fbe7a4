#!/usr/bin/env bash
# Set up a Debian 12 machine for Zorvane and build it.
#   ./setup.sh run [ARGS...]   install what is missing, build, start the game windowed
#   ./setup.sh test            install what is missing, build, run every test
# The packages are listed in packages.txt; apt-get runs only when one is missing.
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
[[ $# -gt 0 ]] && shift

install_missing() {
    local missing=() pkg
    while read -r pkg; do
        pkg=${pkg%%#*}
        pkg=${pkg//[[:space:]]/}
        [[ -z $pkg ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done <packages.txt
    ((${#missing[@]} == 0)) && return 0
    local sudo=
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || { echo "setup.sh: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo=sudo
    fi
    echo "setup.sh: installing ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

jobs=2
install_missing
case $mode in
run)
    cmake -S . -B build/game -DZORVANE_TESTS=OFF -DZORVANE_BENCH=OFF
    cmake --build build/game -j"$jobs"
    exec build/game/zorvane "$@"
    ;;
test)
    cmake -S . -B build/test
    cmake --build build/test -j"$jobs"
    # A test that hangs fails after two minutes instead of stalling the run.
    ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 120
    ;;
*)
    echo "usage: ./setup.sh run [game arguments] | ./setup.sh test" >&2
    exit 2
    ;;
esac
