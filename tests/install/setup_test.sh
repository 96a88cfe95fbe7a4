#!/usr/bin/env bash
# setup.sh installs what each command needs and nothing more: a copy of it
# and packages.txt runs with stand-ins for dpkg-query, apt-get, sudo, id and
# cmake on a PATH of their own, which record what would have been installed.
#   - run installs the game's set, test the game's and the tests', install SET
#     that set; only the packages that are missing, none when none is
#   - as a user apt-get goes through sudo (its environment through env);
#     without sudo it stops and says what it needed
#   - a set packages.txt does not have is a usage error
#   - every CI step installs through setup.sh, from sets that exist
# Usage: setup_test.sh SOURCE_DIR
set -uo pipefail
(($# == 1)) || { echo "usage: setup_test.sh SOURCE_DIR" >&2; exit 2; }
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

tree=$work/tree bin=$work/bin log=$work/log
mkdir -p "$tree" "$bin"
cp "$src/setup.sh" "$src/packages.txt" "$tree/"
for tool in bash env grep awk dirname cat mkdir chmod; do
    ln -s "$(command -v $tool)" "$bin/$tool"
done
# dpkg-query -W -f=... PKG: installed when PKG is in $INSTALLED.
cat >"$bin/dpkg-query" <<'TOOL'
#!/bin/bash
pkg=${*: -1}
[[ " $INSTALLED " == *" $pkg "* ]] || exit 1
printf 'install ok installed'
TOOL
cat >"$bin/apt-get" <<'TOOL'
#!/bin/bash
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >>"$LOG"
TOOL
# sudo as a user sees it: the caller's environment is not passed on.
cat >"$bin/sudo" <<'TOOL'
#!/bin/bash
echo "sudo" >>"$LOG"
exec env -u DEBIAN_FRONTEND "$@"
TOOL
cat >"$bin/id" <<'TOOL'
#!/bin/bash
echo "$UID_SEEN"
TOOL
# cmake: the build leaves a game that says it ran.
cat >"$bin/cmake" <<'TOOL'
#!/bin/bash
if [[ $1 == --build ]]; then
    mkdir -p "$2"
    printf '#!/bin/bash\necho "game ran${*:+ $*}" >>"$LOG"\n' >"$2/zorvane"
    chmod +x "$2/zorvane"
fi
TOOL
printf '#!/bin/bash\necho "ctest" >>"$LOG"\n' >"$bin/ctest"
chmod +x "$bin"/*

# setup UID INSTALLED ARGS...: runs the copy; its status in $status, what it did in $did.
setup() {
    local uid=$1 installed=$2
    shift 2
    : >"$log"
    (cd "$work" && env -i PATH="$bin" LOG="$log" UID_SEEN="$uid" INSTALLED="$installed" \
        "$tree/setup.sh" "$@") >"$work/out" 2>"$work/err"
    status=$?
    did=$(cat "$log")
}
list() { (cd "$tree" && env -i PATH="$bin" ./setup.sh list "$@") | tr '\n' ' ' | sed 's/ $//'; }

game=$(list game)
tests=$(list test)
[[ -n $game && -n $tests ]] || fail "packages.txt has no game or no test set"
for pkg in cmake g++ libsdl2-dev; do
    [[ " $game " == *" $pkg "* ]] || fail "the game's set lacks $pkg"
done
for pkg in libgtest-dev xvfb lintian clang dpkg-dev; do
    [[ " $game " != *" $pkg "* ]] || fail "the game's set holds $pkg, which playing does not need"
done

install_line() { echo "apt-get install -y -q --no-install-recommends $1 [DEBIAN_FRONTEND=noninteractive]"; }
update_line="apt-get update -q [DEBIAN_FRONTEND=]"

# name | uid | installed | arguments | status | what it did
while IFS='|' read -r name uid installed args want_status want; do
    [[ -z $name ]] && continue
    want=$(eval "printf '%b' \"$want\"")
    # shellcheck disable=SC2086
    setup "$uid" "$(eval echo "$installed")" $args
    if ((status != want_status)) || [[ $did != "$want" ]]; then
        fail "$name: status $status (not $want_status); did:"$'\n'"$did"$'\n'"wanted:"$'\n'"$want"$'\n'"$(cat "$work/err")"
    else
        echo "ok   $name"
    fi
done <<TABLE
run as root, nothing there|0||run --scale 2|0|$update_line\n$(install_line "$game")\ngame ran --scale 2
run, all there|0|$game||0|game ran
run, one missing|0|${game% *}|run|0|$update_line\n$(install_line "${game##* }")\ngame ran
test as root|0||test|0|$update_line\n$(install_line "$game $tests")\nctest
run as a user|1000||run|0|sudo\n$update_line\nsudo\n$(install_line "$game")\ngame ran
install lintian as a user|1000||install lintian|0|sudo\n$update_line\nsudo\n$(install_line "$(list lintian)")
install a set that is not there|0||install game nosuchset|2|
list installs nothing|0||list game test|0|
TABLE

grep -q "no set 'nosuchset'" <(setup 0 "" install nosuchset; cat "$work/err") ||
    fail "an unknown set is not named in the message"

# A user without sudo: nothing is run, and the message names what was missing.
rm "$bin/sudo"
setup 1000 "" run
if ((status == 1)) && [[ -z $did ]] && grep -q "need root or sudo to install: $game" "$work/err"; then
    echo "ok   a user without sudo"
else
    fail "a user without sudo: status $status, did '$did', said '$(cat "$work/err")'"
fi

# Every CI step installs through setup.sh, and from sets packages.txt has.
for step in "$src"/.ci/run "$src"/.ci/extra/*.sh; do
    if grep -n 'apt-get' "$step" | grep -v '^[0-9]*: *#' >/dev/null; then
        fail "${step#"$src"/} calls apt-get itself"
    fi
    for set in $(grep -o 'setup.sh"\? install [a-z ]*' "$step" | sed 's/.*install //'); do
        list "$set" >/dev/null 2>&1 && [[ -n $(list "$set") ]] ||
            fail "${step#"$src"/} installs the set '$set', which packages.txt does not have"
    done
done

((failures == 0)) || { echo "setup_test: $failures failed"; exit 1; }
echo "setup_test: passed"
