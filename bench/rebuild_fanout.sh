#!/usr/bin/env bash
# What touching one header rebuilds: for every header of the tree, how many
# test sources (tests/), test programs and objects in all are compiled from it,
# read from the build's own dependency records (Ninja's, or the compiler's .d
# files in a Makefile build), not from timing. Build the folder first.
#   bench/rebuild_fanout.sh BUILD [ROWS]
# prints the ROWS (10) headers that rebuild the most test sources, and the
# headers that rebuild more than a third of them; the status is 1 when there
# is one.
set -euo pipefail
usage() {
    echo "usage: bench/rebuild_fanout.sh BUILD [ROWS]" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 2 && $1 != -h && $1 != --help ]] || usage
rows=${2:-10}
[[ $rows =~ ^[0-9]+$ ]] || usage
build=$(cd "$1" && pwd)
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[[ -n $source ]] || { echo "rebuild_fanout: $build is not a CMake build folder" >&2; exit 2; }

# One line per object and a file it is compiled from, "OBJECT<TAB>FILE", the
# object's own source first.
dependencies() {
    if [[ -f $build/build.ninja ]]; then
        ! ninja -C "$build" -n 2>/dev/null | grep -q 'Building' ||
            echo "rebuild_fanout: $build is not wholly built; what is not built is not counted" >&2
        ninja -C "$build" -t deps | awk '
            /^[^ ].*: #deps/ { object = $1; sub(/:$/, "", object); next }
            /^    / { print object "\t" $1 }'
    else
        # gcc's .d files: "OBJECT: SOURCE HEADER... \" over several lines.
        find "$build" -name '*.o.d' -print0 | while IFS= read -r -d '' d; do
            tr -s ' \\\n' '\n\n\n' <"$d" | awk -v object="${d%.d}" 'NR > 1 && NF { print object "\t" $1 }'
        done
    fi
}

# One line per program and an object linked into it, "OBJECT<TAB>PROGRAM",
# with the objects named as dependencies() names them.
links() {
    if [[ -f $build/build.ninja ]]; then
        awk '/^build [^:]*: CXX_EXECUTABLE_LINKER__/ {
            program = $2; sub(/:$/, "", program); sub(/.*\//, "", program)
            for (i = 3; i <= NF && $i !~ /^CXX_EXECUTABLE_LINKER__/; i++) {}
            for (i++; i <= NF && $i != "|" && $i != "||"; i++)
                if ($i ~ /\.o$/) print $i "\t" program
        }' "$build/build.ninja"
    else
        # Each program's link.txt names its objects from the folder above
        # its CMakeFiles.
        find "$build" -path '*/CMakeFiles/*.dir/link.txt' -print0 | while IFS= read -r -d '' l; do
            dir=${l%/CMakeFiles/*}
            program=${l%.dir/link.txt}
            program=${program##*/}
            tr ' ' '\n' <"$l" | awk -v dir="$dir" -v program="$program" \
                '/\.o$/ { print dir "/" $0 "\t" program }'
        done
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tree's headers: what git tracks in a checkout, otherwise every header
# but those in build folders.
if [[ $(git -C "$source" rev-parse --show-toplevel 2>/dev/null) == "$source" ]]; then
    git -C "$source" ls-files '*.h' | sed "s|^|$source/|"
else
    find "$source" -name '*.h' -not -path "$build/*" -not -path "$source/build/*"
fi >"$work/headers"
dependencies >"$work/deps"
links >"$work/links"
[[ -s $work/deps ]] || { echo "rebuild_fanout: no dependency records in $build; build it first" >&2; exit 2; }

# Each header's row: test sources, test programs, objects, the header.
awk -F'\t' -v source="$source/" -v headers="$work/headers" -v links="$work/links" \
    -v summary="$work/summary" '
    BEGIN {
        while ((getline h < headers) > 0) tree[h] = 1
        while ((getline l < links) > 0) {
            split(l, f, "\t")
            linkedInto[f[1]] = linkedInto[f[1]] " " f[2]
        }
    }
    !($1 in from) {
        from[$1] = $2
        objects++
        if (index($2, source "tests/") == 1) {
            if (!($2 in test)) { test[$2] = 1; tests++ }
            n = split(linkedInto[$1], list, " ")
            for (i = 1; i <= n; i++)
                if (!(list[i] in testProgram)) { testProgram[list[i]] = 1; programs++ }
        }
    }
    ($2 in tree) && !(($2, $1) in seen) { seen[$2, $1] = 1; users[$2] = users[$2] " " $1 }
    END {
        for (h in tree) {
            n = split(users[h], list, " ")
            split("", src); split("", prog); ts = 0; tp = 0
            for (i = 1; i <= n; i++) {
                o = list[i]
                if ((from[o] in test) && !(from[o] in src)) { src[from[o]] = 1; ts++ }
                m = split(linkedInto[o], list2, " ")
                for (j = 1; j <= m; j++)
                    if ((list2[j] in testProgram) && !(list2[j] in prog)) { prog[list2[j]] = 1; tp++ }
            }
            printf "%d\t%d\t%d\t%s\n", ts, tp, n, substr(h, length(source) + 1)
            count++
        }
        printf "%d %d %d %d\n", count, objects, tests, programs > summary
    }' "$work/deps" | sort -t$'\t' -k1,1nr -k3,3nr -k4,4 >"$work/rows"

read -r headers objects tests programs <"$work/summary"
third=$((tests / 3))
echo "$headers headers; $objects objects, $tests test sources in $programs test programs" \
    "(a third: $third test sources)"
printf '%5s %8s %8s  %s\n' tests programs objects "header, the most test sources first"
head -n "$rows" "$work/rows" | awk -F'\t' '{ printf "%5d %8d %8d  %s\n", $1, $2, $3, $4 }'
over=$(awk -F'\t' -v third="$third" '$1 > third' "$work/rows" | wc -l)
worst=$(head -n 1 "$work/rows" | cut -f1,4 | tr '\t' ' ')
echo "worst: $worst; headers rebuilding more than a third of the test sources: $over"
[[ $over -eq 0 ]]
