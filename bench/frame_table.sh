#!/usr/bin/env bash
# The README's frame figures: bench_frame run REPS times with its benchmarks
# interleaved at random (so that a machine's drift falls on every row alike),
# medians only, as Markdown tables: each recorded frame by our blitter, by SDL
# (additive blend and RLE keyed-on-black stand-ins for the OR pictures) and
# the parts of ours, as ratios to one memcpy of a 614,400-byte frame, warm and
# measured in the same run; each picture, ours against SDL's RLE blit of the
# same (one glyph against one glyph, a line against a line); the cost of a frame against the
# number of objects. Goals: a frame <= 0.5 x memcpy, a picture <= 1.0 x SDL.
# Usage: bench/frame_table.sh [BUILD_DIR] [REPS]
set -euo pipefail
build=${1:-build}
reps=${2:-7}
exe=$build/bench_frame
[[ -x $exe ]] || { echo "no $exe: build the bench_frame target first" >&2; exit 2; }
csv=$(cd "$build" && ./bench_frame --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.05 --benchmark_format=json 2>/dev/null)
awk '
# One "key": value a line in the benchmark library'"'"'s JSON; a run ends with its "}".
function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
/"run_name":/ { name = value($0) }
/"aggregate_name":/ { agg = value($0) }
/"real_time":/ { real = value($0) }
/"time_unit":/ { unit = value($0) }
/"background":/ { b = value($0) }
/"glyphs":/ { g = value($0) }
/"or":/ { o = value($0) }
/"sprites":/ { s = value($0) }
/^    }/ {
    if (agg == "median") {
        t[name] = unit == "us" ? real * 1000 : unit == "ms" ? real * 1e6 : real
        bg[name] = b; gl[name] = g; or[name] = o; sp[name] = s
        order[++n] = name
    }
    agg = ""; b = g = o = s = 0
}
END {
    m = t["memcpy/frame"]
    printf "memcpy of one 614,400-byte frame: %.0f ns (the anchor)\n\n", m
    print "| frame | ours | ours / memcpy | background | sprites | glyphs | OR pictures | SDL, additive OR | SDL, keyed OR stand-in |"
    print "|---|---|---|---|---|---|---|---|---|"
    split("game death meteor taunt", scenes, " ")
    for (i = 1; i <= 4; i++) {
        s = scenes[i]
        if (!((s "/frame/ours") in t)) continue
        p = s "/parts/ours"
        printf "| %s | %.1f us | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", s,
            t[s "/frame/ours"] / 1000, t[s "/frame/ours"] / m, bg[p] / m, sp[p] / m, gl[p] / m,
            or[p] / m, t[s "/frame/sdl-add"] / m, t[s "/frame/sdl-keyed"] / m
    }
    print "\nParts are ratios to the memcpy too, timed inside the same replay."
    print "\n| picture | ours | SDL RLE | ours / SDL |"
    print "|---|---|---|---|"
    for (i = 1; i <= n; i++) {
        name = order[i]
        if (name !~ /^picture\/.*\/ours$/) continue
        base = name; sub(/\/ours$/, "", base)
        label = base; sub(/^picture\//, "", label)
        if ((base "/sdl-rle") in t)
            printf "| %s | %.0f ns | %.0f ns | %.2f |\n", label, t[name], t[base "/sdl-rle"],
                t[name] / t[base "/sdl-rle"]
        else # drawn by us only (a line drawn anew)
            printf "| %s | %.0f ns | - | - |\n", label, t[name]
    }
    print "\n| objects in a frame | 1 | 10 | 100 | 1000 | 4000 |"
    print "|---|---|---|---|---|---|"
    split("explosions smoke enemy-shots meteors", kinds, " ")
    split("drawn all-retired", ends, " ")
    for (k = 1; k <= 4; k++)
        for (e = 1; e <= 2; e++) {
            row = "objects/" kinds[k] "/" ends[e]
            line = "| " kinds[k] ", " ends[e]
            split(kinds[k] == "meteors" ? "1 10 60" : "1 10 100 1000 4000", counts, " ")
            for (c = 1; c <= 5; c++)
                line = line " | " ((c in counts) && ((row "/" counts[c]) in t) ? \
                    sprintf("%.1f us", t[row "/" counts[c]] / 1000) : (kinds[k] == "meteors" && c == 3 ? "" : "-"))
            print line " |"
        }
    print "\n(meteors: at most 60, the shower'"'"'s own count; the third column is 60)"
}' <<<"$csv"
