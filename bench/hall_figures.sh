#!/usr/bin/env bash
# The hall of fame server's figures, each against an anchor in the same run:
#   - verified games a second per core: GAMES distinct games (default 200),
#     recorded by the built-in player under different times of day and
#     clocks, verified by zorvane-headless --replay F --verify one after
#     another, against zorvane-hall --workers 1 taking all of them from two
#     clients (goal: at least 0.8 of headless);
#   - answer times with 16 clients: the same games uploaded to a fresh hall
#     with 4 workers, then the scores asked 4000 times; p50 and p99.
#
#   bench/hall_figures.sh BUILD [GAMES]          everything, a table at the end
# Each part alone, to time it as a whole command:
#   bench/hall_figures.sh record BUILD DIR GAMES records the games into DIR
#   bench/hall_figures.sh headless BUILD DIR     verifies DIR/*.zvr headless, in turn
#   bench/hall_figures.sh hall BUILD DIR [WORKERS] [CLIENTS]
#                                                uploads DIR/*.zvr to a fresh hall
# BUILD holds zorvane-headless, zorvane-hall, bench_hall_load and data.lib.
set -euo pipefail

record() { # BUILD DIR GAMES
    local build=$1 dir=$2 games=$3 work
    work=$(mktemp -d)
    # A private copy: a game's name entry writes its table beside the program.
    cp "$build/zorvane-headless" "$build/data.lib" "$work/"
    mkdir -p "$dir"
    seq 1 "$games" | XDG_DATA_HOME=$work XDG_CONFIG_HOME=$work xargs -P 4 -I{} sh -c '
        i={}
        "$0/zorvane-headless" --autopilot --daytime $((i * 4337 % 86400)) \
            --clock $((1000000 + i * 7919)) --until 6000 --record "$1/game-$i.zvr" >/dev/null' \
        "$work" "$dir"
    rm -rf "$work"
}

headless() { # BUILD DIR
    local f
    for f in "$2"/*.zvr; do
        "$1/zorvane-headless" --replay "$f" --verify >/dev/null
    done
}

hall() { # BUILD DIR [WORKERS] [CLIENTS]
    local build=$1 dir=$2 workers=${3:-1} clients=${4:-2} work port pid status=0
    work=$(mktemp -d)
    "$build/zorvane-hall" --listen 127.0.0.1:0 --db "sqlite:$work/hall.sqlite" \
        --data "$build/data.lib" --workers "$workers" --uploads-per-minute 0 2>"$work/log" &
    pid=$!
    until port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$work/log" | grep -o '[0-9]*$'); do
        kill -0 $pid 2>/dev/null || { cat "$work/log" >&2; exit 1; }
        sleep 0.01
    done
    "$build/bench_hall_load" "$port" "$clients" upload "$dir"/*.zvr || status=$?
    [[ -n ${HALL_GETS:-} ]] && { "$build/bench_hall_load" "$port" 16 get /api/v1/scores "$HALL_GETS" || status=$?; }
    # The anchor from the same run: how long one verification took, in its worker.
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3
    awk '/^zorvane_hall_verification_seconds_sum/ { s = $2 } /^zorvane_hall_verification_seconds_count/ { n = $2 }
         END { if (n) printf "one verification: %.1f ms on average (%d)\n", 1000 * s / n, n }' <&3
    exec 3<&-
    kill -TERM $pid
    wait $pid || true
    rm -rf "$work"
    return $status
}

# Wall seconds of a command, its output kept in $out.
timed() {
    local start end
    start=$(date +%s%N)
    out=$("$@")
    end=$(date +%s%N)
    seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
}

case ${1:-} in
record) shift; record "$@"; exit ;;
headless) shift; headless "$@"; exit ;;
hall) shift; hall "$@"; exit ;;
esac

(($# >= 1)) || { sed -n '2,20p' "$0" >&2; exit 2; }
build=$(realpath "$1")
games=${2:-200}
for tool in zorvane-headless zorvane-hall bench_hall_load data.lib; do
    [[ -e $build/$tool ]] || { echo "hall_figures.sh: no $tool in $build" >&2; exit 2; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
record "$build" "$dir/games" "$games"
echo "$(ls "$dir/games" | wc -l) games recorded, $(du -sb "$dir/games" | cut -f1) bytes," \
    "$(cmp -s <(sha256sum "$dir"/games/*.zvr | cut -c1-64 | sort -u | wc -l) <(echo "$games") && echo all distinct || echo NOT ALL DISTINCT)"

# Both in turn, three times; the medians.
declare -a h a
for round in 1 2 3; do
    timed headless "$build" "$dir/games"
    h+=("$seconds")
    timed hall "$build" "$dir/games" 1 2
    a+=("$seconds")
    echo "round $round: headless ${h[-1]} s, hall ${a[-1]} s (${out//$'\n'/; })"
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
hs=$(median "${h[@]}") as=$(median "${a[@]}")
awk -v n="$games" -v h="$hs" -v a="$as" 'BEGIN {
    printf "verified games a second on one core: headless %.1f, hall %.1f: %.2f x\n", n / h, n / a, h / a }'

HALL_GETS=4000 timed hall "$build" "$dir/games" 4 16
echo "16 clients, 4 workers:"
echo "$out" | sed 's/^/  /'
