#!/usr/bin/env bash
# The command line of the programs, as a table: arguments, where stdout goes,
# the exit status and exactly what stderr says. The game is run without a
# display, so that whatever it would play on ends at once, and says so.
# Usage: command_line_test.sh BUILD_DIR VERSION
set -uo pipefail
(($# == 2)) || { echo "usage: command_line_test.sh BUILD_DIR VERSION" >&2; exit 2; }
build=$(cd "$1" && pwd) version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
nodisplay="zorvane: no display (is DISPLAY or WAYLAND_DISPLAY set?)"
warn() { echo "zorvane: ignoring unknown option '$1'; see --help"; }

# check NAME STATUS STDERR STDOUT-PATTERN PROGRAM [ARGS...]: runs PROGRAM from the build
# folder with stdout to a file (or to /dev/full when NAME ends in ">full"), X
# and SDL's choice of display taken away; STDERR is the exact text, STDOUT-PATTERN
# an extended regular expression stdout must match ("" for none: stdout empty).
check() {
    local name=$1 want_status=$2 want_err=$3 pattern=$4 program=$5
    shift 5
    local out=$work/out
    [[ $name == *">full" ]] && out=/dev/full
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
        SDL_VIDEODRIVER=x11 timeout 20 "$build/$program" "$@" >"$out" 2>"$work/err"
    local status=$? bad=
    [[ $out == /dev/full ]] && : >"$work/out"
    ((status == want_status)) || bad+=" status $status, not $want_status;"
    [[ $(cat "$work/err") == "$want_err" ]] || bad+=" stderr '$(cat "$work/err")';"
    if [[ -z $pattern ]]; then
        [[ ! -s $work/out ]] || bad+=" stdout not empty;"
    else
        grep -Eq -- "$pattern" "$work/out" || bad+=" stdout without /$pattern/;"
    fi
    if [[ -n $bad ]]; then
        echo "FAIL $name:$bad"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "--help" 0 "" '^Usage: zorvane \[OPTION\]\.\.\.$' zorvane --help
check "-h" 0 "" '^  -h, --help ' zorvane -h
check "--version" 0 "" "^zorvane $version\$" zorvane --version
check "--help >full" 1 "zorvane: cannot write the help: No space left on device" "" zorvane --help
check "--version >full" 1 "zorvane: cannot write the version: No space left on device" "" \
    zorvane --version
check "--bogus, then --help" 0 "" '^Usage: ' zorvane --bogus --help
check "--bogus" 1 "$(warn --bogus)"$'\n'"$nodisplay" "" zorvane --bogus
check "-fs in any case and word, and two unknown" 1 \
    "$(warn --fullscreen)"$'\n'"$(warn extra)"$'\n'"$nodisplay" "" \
    zorvane -FS --fullscreen x-fsy extra
check "--scale 2" 1 "$nodisplay" "" zorvane --scale 2
check "--scale 5" 2 "$build/zorvane: --scale: '5' is not 1, 2, 3 or 4" "" zorvane --scale 5
check "--scale with a control character" 2 "$build/zorvane: --scale: '\\x1B[2J' is not 1, 2, 3 or 4" "" \
    zorvane --scale $'\e[2J'
check "--scale without a value" 2 "$build/zorvane: --scale needs a value (1 to 4)" "" zorvane --scale
check "headless -h" 0 "" '^  --autopilot ' zorvane-headless -h
check "zorvane-lib --version" 0 "" "^zorvane-lib $version\$" zorvane-lib --version

# The help in plain words: what the player can do and set, no talk of hosts.
timeout 20 env -u DISPLAY "$build/zorvane" --help >"$work/help"
for want in -fs '--scale N' -h --help --version Esc Alt+Enter ZORVANE_MESSAGEBOX 'Exit status'; do
    grep -qF -- "$want" "$work/help" || { echo "FAIL --help does not mention $want"; failures=$((failures + 1)); }
done
if grep -qi 'host' "$work/help"; then
    echo "FAIL --help speaks of hosts"
    failures=$((failures + 1))
fi
cmp -s "$work/help" <(timeout 20 env -u DISPLAY "$build/zorvane" -h) || { echo "FAIL -h is not --help"; failures=$((failures + 1)); }

# Without XDG_RUNTIME_DIR nor SDL_VIDEODRIVER nobody but the game speaks. A
# machine with a kernel display of its own could open a window there: not here.
if compgen -G '/dev/dri/card*' >/dev/null; then
    echo "skip no display and no XDG_RUNTIME_DIR: this machine has a kernel display"
else
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
        timeout 20 "$build/zorvane" >/dev/null 2>"$work/err"
    status=$?
    if ((status == 1)) && [[ $(cat "$work/err") == "$nodisplay" ]]; then
        echo "ok   no display and no XDG_RUNTIME_DIR"
    else
        echo "FAIL no display and no XDG_RUNTIME_DIR: status $status, stderr '$(cat "$work/err")'"
        failures=$((failures + 1))
    fi
fi

((failures == 0)) || { echo "command_line_test: $failures failed"; exit 1; }
echo "command_line_test: passed"
