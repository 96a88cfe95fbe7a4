#!/usr/bin/env bash
# The autopilot plays game after game under the headless host for FRAMES
# frames. Passes when the run ends as a window close would (status 0) with
# nothing on stderr (no message box, no sanitizer report), several games were
# played, the high-score table in data.lib is still well-formed, and, unless
# SOAK_NO_MEMORY_CHECK is set (sanitizer builds: their quarantine grows by
# design), the peak resident memory after FRAMES frames is no more than 10% +
# 4 MB above the peak after FRAMES / 10.
# Usage: soak.sh ZORVANE_HEADLESS ZORVANE_LIB FRAMES [WORKDIR]
#   e.g. the long soak: tests/e2e/soak.sh build/test/zorvane-headless \
#        build/test/zorvane-lib 1000000
# The run works in a fresh folder of its own, removed when it ends; a WORKDIR
# given is emptied first and kept, to look at afterwards.
set -euo pipefail
(($# == 3 || $# == 4)) ||
    { echo "usage: soak.sh ZORVANE_HEADLESS ZORVANE_LIB FRAMES [WORKDIR]" >&2; exit 2; }
exe=$(realpath "$1") lib=$(realpath "$2") frames=$3
if (($# == 4)); then
    work=$4
    rm -rf "$work"
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'cd / && rm -rf "$work"' EXIT
fi
# A private copy: the game writes its table into the data.lib beside it.
cp "$exe" "$work/zorvane-headless"
cp "$(dirname "$exe")/data.lib" "$work/data.lib"
cd "$work"

# A table the autopilot can beat (scores 50 down to 5), so that names are
# entered and the table is written back into data.lib game after game.
for i in 0 1 2 3 4 5 6 7 8 9; do
    s=$((50 - 5 * i))
    printf "SOAK      \\x$(printf %02x "$s")\\x00\\x00\\x00\\x01\\x00\\x00\\x00"
done >hs.dat
"$lib" delete data.lib hs.dat
"$lib" add data.lib hs.dat

# Peak resident memory (kB) of one run of N frames; the trace goes through a
# pipe into a summary of what was played.
run() {
    local n=$1 summary=$2 status=0 reader
    rm -f trace.fifo
    mkfifo trace.fifo
    awk '
        { scene = $3 }
        scene == "scene=taunt" && last == "scene=title" { games++ }
        scene == "scene=entry" && last != "scene=entry" { entries++ }
        /scene=game / { split($4, s, "="); if (s[2] + 0 > stage) stage = s[2] + 0
                        split($5, c, "="); if (c[2] + 0 > best) best = c[2] + 0 }
        { last = scene }
        END { printf "frames=%d games=%d entries=%d best_stage=%d best_score=%d\n",
                     NR, games, entries, stage, best }' <trace.fifo >"$summary" &
    reader=$!
    /usr/bin/time -f '%M' -o "rss.$n" ./zorvane-headless --autopilot --until "$n" \
        --trace trace.fifo 2>"stderr.$n" || status=$?
    wait "$reader" || true # the summary is complete
    if ((status != 0)); then
        echo "soak: the run of $n frames ended with status $status" >&2
        cat "stderr.$n" >&2
        exit 1
    fi
    if [[ -s stderr.$n ]]; then
        echo "soak: the run of $n frames wrote to stderr:" >&2
        head -20 "stderr.$n" >&2
        exit 1
    fi
}

short=$((frames / 10))
cp data.lib data.lib.start
run "$short" summary.short
cp data.lib.start data.lib # the long run starts from the same table
run "$frames" summary.long
read -r summary <summary.long
echo "soak: $summary"
rss_short=$(tail -1 "rss.$short") rss_long=$(tail -1 "rss.$frames")
echo "soak: peak resident memory ${rss_short} kB after $short frames, ${rss_long} kB after $frames frames"

# Several games, each through the title screen, and names entered.
games=$(sed -n 's/.* games=\([0-9]*\).*/\1/p' summary.long)
entries=$(sed -n 's/.* entries=\([0-9]*\).*/\1/p' summary.long)
if ((frames >= 20000 && (games < 3 || entries < 1))); then
    echo "soak: only $games games and $entries names entered in $frames frames" >&2
    exit 1
fi

# The table: 180 bytes, ten records of a printable name, a score and a level,
# best first.
"$lib" extract data.lib hs.dat hs.dat
size=$(stat -c %s hs.dat)
((size == 180)) || { echo "soak: hs.dat holds $size bytes, not 180" >&2; exit 1; }
od -An -v -tu1 -w18 hs.dat | awk '
    function le(a, b, c, d,   v) { v = a + 256 * (b + 256 * (c + 256 * d)); return v >= 2^31 ? v - 2^32 : v }
    {
        name = ""
        for (i = 1; i <= 10; i++) {
            if ($i < 32 || $i > 126) { printf "soak: entry %d has byte %d in its name\n", NR - 1, $i; bad = 1 }
            name = name sprintf("%c", $i)
        }
        score = le($11, $12, $13, $14); level = le($15, $16, $17, $18)
        if (score < 0 || level < 1) { printf "soak: entry %d: score %d, level %d\n", NR - 1, score, level; bad = 1 }
        if (NR > 1 && score > previous) { printf "soak: entry %d scores above the one before it\n", NR - 1; bad = 1 }
        previous = score
        printf "  %2d %s %8d %2d\n", NR - 1, name, score, level
    }
    END { if (NR != 10) { print "soak: not ten entries"; bad = 1 } exit bad }' ||
    { echo "soak: the high-score table is damaged" >&2; exit 1; }
if ((entries > 0)) && ! grep -q 'AUTO      ' hs.dat; then
    echo "soak: $entries names were entered but no AUTO entry is in the table" >&2
    exit 1
fi

if [[ -z ${SOAK_NO_MEMORY_CHECK:-} ]] && ((rss_long > rss_short + rss_short / 10 + 4096)); then
    echo "soak: memory grew from ${rss_short} kB to ${rss_long} kB" >&2
    exit 1
fi
echo "soak: passed"
