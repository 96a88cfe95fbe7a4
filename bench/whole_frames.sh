#!/usr/bin/env bash
# Whole frames of the game, timed from the end of one present to the end of
# the next (its logic, the passes between frames, the drawing, the trace when
# on, the present), each run against a warm memcpy of one 614,400-byte frame
# measured inside the same process as it plays (bench_whole_frames, the
# headless game with a probe around its present; the built-in player's own
# turn is taken out).
#   - a long autopilot run of FRAMES frames (default 200000): per scene the
#     median, p90 and p99, and the mean over every frame of the run;
#   - the replay corpus (tests/replays/*.zvr), each played as the hall plays a
#     replay (--verify), with --trace so that its scenes are named: the same
#     per scene over all of them.
# REPS runs of each (default 3); each figure is the median of the runs' ratios
# to their own anchor, with the lowest and highest run after it.
# Goals: every scene <= 0.5 x at p99; the autopilot run's mean <= 0.3 x.
# Then the floor of the autopilot run: per scene, what the drawing of its
# frames about the p99 and about the median moved onto the back buffer
# (pixels put back from the background, copied onto it, filled), and those
# same bytes moved the leanest way (one memcpy, one memset), timed in the same
# process right after the anchor's last copies, as ratios to that anchor.
# PIN=CPU runs everything on that processor (taskset).
# Usage: bench/whole_frames.sh [BUILD_DIR] [FRAMES] [REPS]
set -euo pipefail
build=${1:-build}
frames=${2:-200000}
reps=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/bench_whole_frames
[[ -x $exe ]] || { echo "no $exe: build the bench_whole_frames target first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/"
pin=()
[[ -n ${PIN:-} ]] && pin=(taskset -c "$PIN")

for r in $(seq "$reps"); do
    # The archive as built for every run: a game's high score is written into
    # it, and a table that changed makes the next run play other games.
    cp "$build/data.lib" "$work/"
    (cd "$work" && WHOLE_FRAMES_OUT="$work/auto.$r" WHOLE_FRAMES_FLOOR=1 "${pin[@]}" ./bench_whole_frames \
        --autopilot --until "$frames" >/dev/null 2>"$work/stderr") ||
        { cat "$work/stderr" >&2; exit 1; }
    : >"$work/corpus.$r"
    for replay in "$here"/../tests/replays/*.zvr; do
        (cd "$work" && WHOLE_FRAMES_OUT="$work/one" "${pin[@]}" ./bench_whole_frames \
            --replay "$replay" --verify --trace "$work/trace" >/dev/null 2>"$work/stderr") ||
            { cat "$work/stderr" >&2; exit 1; }
        cat "$work/one" >>"$work/corpus.$r"
    done
done

# Per run: every scene's figures as ratios to that run's anchor. The corpus's
# replays are each their own process with their own anchor; their frames are
# pooled per scene by frame count (each replay's ratio weighted by its frames).
table() { # label, files...
    local label=$1
    shift
    awk -v label="$label" '
    function v(key,   i) { for (i = 2; i <= NF; i++) if (index($i, key "=") == 1) return substr($i, length(key) + 2); return "" }
    FNR == 1 { run++ }
    $1 == "anchor" { a = v("ns"); anchor[run] += a; anchors[run]++ }
    $1 == "scene" {
        s = v("name"); n = v("frames"); seen[s] = 1
        k = run SUBSEP s
        frames[k] += n
        for (q = 1; q <= 4; q++) {
            f = q == 1 ? "p50" : q == 2 ? "p90" : q == 3 ? "p99" : "mean"
            sum[k, q] += n * v(f) / a
        }
    }
    $1 == "all" { k = run SUBSEP "(all)"; seen["(all)"] = 1; frames[k] += v("frames")
        for (q = 1; q <= 4; q++) {
            f = q == 1 ? "p50" : q == 2 ? "p90" : q == 3 ? "p99" : "mean"
            sum[k, q] += v("frames") * v(f) / a
        }
        player[run] += (v("player") / a) / v("frames") }
    function med(list, n,   i, j, t) { # sorts list[1..n] and returns its median
        for (i = 2; i <= n; i++) { t = list[i]; for (j = i - 1; j >= 1 && list[j] > t; j--) list[j + 1] = list[j]; list[j + 1] = t }
        return list[int((n + 1) / 2)]
    }
    END {
        for (i = 1; i <= run; i++) am[i] = anchor[i] / anchors[i]
        printf "%s: the anchor, a warm memcpy of one frame: %.1f us (median of %d runs, %.1f-%.1f)\n\n", label, med(am, run) / 1000, run, am[1] / 1000, am[run] / 1000
        print "| scene | frames a run | median | p90 | p99 | mean |"
        print "|---|---|---|---|---|---|"
        n = 0
        for (s in seen) names[++n] = s
        for (i = 2; i <= n; i++) { t = names[i]; for (j = i - 1; j >= 1 && names[j] > t; j--) names[j + 1] = names[j]; names[j + 1] = t }
        for (i = 1; i <= n; i++) {
            s = names[i]
            line = "| " s " | " int(frames[1 SUBSEP s])
            for (q = 1; q <= 4; q++) {
                m = 0
                for (r = 1; r <= run; r++) { k = r SUBSEP s; if (frames[k] > 0) x[++m] = sum[k, q] / frames[k] }
                if (m == 0) { line = line " | -"; continue }
                lo = x[1]; hi = x[1]; for (r = 2; r <= m; r++) { if (x[r] < lo) lo = x[r]; if (x[r] > hi) hi = x[r] }
                line = line sprintf(" | %.2f (%.2f-%.2f)", med(x, m), lo, hi)
            }
            print line " |"
        }
        for (i = 1; i <= run; i++) pl[i] = player[i]
        if (med(pl, run) > 0)
            printf "\n(ratios to the anchor; the built-in player took a further %.3f x a frame, left out)\n", med(pl, run)
        print ""
    }' "$@"
}
floor() { # files...
    awk '
    function v(key,   i) { for (i = 2; i <= NF; i++) if (index($i, key "=") == 1) return substr($i, length(key) + 2); return "" }
    function med(list, n,   i, j, t) {
        for (i = 2; i <= n; i++) { t = list[i]; for (j = i - 1; j >= 1 && list[j] > t; j--) list[j + 1] = list[j]; list[j + 1] = t }
        return list[int((n + 1) / 2)]
    }
    FNR == 1 { run++ }
    $1 == "anchor" { a[run] = v("ns") }
    $1 == "scene" { p99[run, v("name")] = v("p99") / a[run] }
    $1 == "all" { p99[run, "(all)"] = v("p99") / a[run] }
    $1 == "floor" {
        s = v("name"); at = v("at"); seen[s] = 1; k = run SUBSEP s SUBSEP at
        kb[k] = (v("putback") + v("copied")) * 2 / 1024; back[k] = v("putback") * 2 / 1024
        lean[k] = v("lean") / a[run]; cold[k] = v("cold") / a[run]
    }
    function across(arr, s, at,   r, m, x) { m = 0; for (r = 1; r <= run; r++) if ((r, s, at) in arr) x[++m] = arr[r, s, at]; return m ? med(x, m) : -1 }
    END {
        print "The floor: what the drawing moved onto the back buffer (KB put back + KB copied, 2 bytes a pixel) and the same bytes moved by one memcpy, warm / with every cache emptied first, x the anchor, median of the runs:"
        print ""
        print "| scene | p99 | its p99 frames moved | lean, warm / cold | its median frames moved | lean | mean moved | lean |"
        print "|---|---|---|---|---|---|---|---|"
        n = 0
        for (s in seen) names[++n] = s
        for (i = 2; i <= n; i++) { t = names[i]; for (j = i - 1; j >= 1 && names[j] > t; j--) names[j + 1] = names[j]; names[j + 1] = t }
        for (i = 1; i <= n; i++) {
            s = names[i]; m = 0
            for (r = 1; r <= run; r++) if ((r, s) in p99) x[++m] = p99[r, s]
            line = sprintf("| %s | %.2f", s, m ? med(x, m) : -1)
            split("p99 p50 mean", ats, " ")
            for (q = 1; q <= 3; q++)
                line = line sprintf(" | %.0f + %.0f KB | %.3f / %.2f", across(back, s, ats[q]), across(kb, s, ats[q]) - across(back, s, ats[q]), across(lean, s, ats[q]), across(cold, s, ats[q]))
            print line " |"
        }
        print ""
    }' "$@"
}

table "autopilot, $frames frames" "$work"/auto.*
floor "$work"/auto.*
table "the replay corpus, --verify --trace" "$work"/corpus.*
