#!/usr/bin/env bash
# Kills a saving game and a rewriting zorvane-lib with SIGKILL at random
# moments, again and again, over one archive they share: after every kill the
# archive must be whole (every entry where the layout puts it, holding its own
# bytes), its table whole and holding the last score the game reported saved;
# the next rewrite must remove whatever temporaries the killed ones left.
# Usage: kill_saves.sh SCORE_SAVER ZORVANE_LIB [ROUNDS] [WORKDIR]
# The rounds run in a fresh folder of their own, removed when they end; a
# WORKDIR given is kept, to look at afterwards.
set -euo pipefail
(($# >= 2)) || { echo "usage: kill_saves.sh SCORE_SAVER ZORVANE_LIB [ROUNDS] [WORKDIR]" >&2; exit 2; }
saver=$1 lib=$2 rounds=${3:-200}
if (($# >= 4)); then
    work=$4
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
archive=$work/data.lib

rm -f "$archive" "$work"/*.zorvane-*
"$saver" pattern "$work/pic.bmp" 5000
"$saver" pattern "$work/snd.wav" 3000
"$saver" pattern "$work/fill.bin" 20000
"$saver" table "$work/hs.dat"
"$lib" add "$archive" "$work/pic.bmp" "$work/hs.dat" "$work/snd.wav"

invalid=0 lost=0 leftovers=0 caught=0 saves=0 last=0
for ((round = 1; round <= rounds; ++round)); do
    "$saver" save "$archive" >"$work/saved" 2>/dev/null &
    game=$!
    # The rewriter in a process group of its own, so one kill takes the
    # zorvane-lib it is running too.
    setsid bash -c 'while :; do "$1" add "$2" "$3" 2>/dev/null; "$1" delete "$2" fill.bin 2>/dev/null; done' \
        _ "$lib" "$archive" "$work/fill.bin" &
    tool=$!
    sleep "0.$(printf '%03d' $((RANDOM % 150 + 10)))"
    # The two die in either order, a moment apart (the shell's word on each
    # killed job is not wanted).
    {
        if ((RANDOM % 2)); then
            kill -9 "$game"
            sleep "0.00$((RANDOM % 9))"
            kill -9 -- "-$tool" || true
        else
            kill -9 -- "-$tool" || true
            sleep "0.00$((RANDOM % 9))"
            kill -9 "$game"
        fi
        wait "$game" || true
        wait "$tool" || true
    } 2>/dev/null
    if [[ -s $work/saved ]]; then
        saves=$((saves + $(wc -l <"$work/saved")))
        last=$(tail -n 1 "$work/saved")
    fi
    if ! why=$("$saver" check "$archive" "$last" 2>&1); then
        echo "round $round: $why" >&2
        case $why in *lost*) lost=$((lost + 1)) ;; *) invalid=$((invalid + 1)) && break ;; esac
    fi
    n=$(find "$work" -maxdepth 1 -name '*.zorvane-*' | wc -l)
    ((n == 0)) || caught=$((caught + 1))
    ((n > leftovers)) && leftovers=$n
done
# One rewrite more removes what the last kills left.
"$lib" add "$archive" "$work/fill.bin"
"$lib" delete "$archive" fill.bin
left=$(find "$work" -maxdepth 1 -name '*.zorvane-*' | wc -l)
"$saver" check "$archive" "$last" || invalid=$((invalid + 1))
echo "kill_saves: $rounds rounds, each killing a saving game and a rewriting zorvane-lib;" \
    "$saves saves reported; $invalid invalid archives, $lost lost tables;" \
    "$caught kills caught a rewrite halfway (at most $leftovers temporaries left)," \
    "$left temporaries after the next rewrite"
((invalid == 0 && lost == 0 && left == 0))
