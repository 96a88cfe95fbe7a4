#!/usr/bin/env bash
# Draws the pictures of docs/ again from a build: the contact sheet of every
# picture, the portal screenshot of the README, and a screenshot of every
# scene in docs/scenes (title, help, taunt, portal, play, pause, meteor
# shower, death, name entry, table), each taken from a headless game at a
# frame found in its trace.
#
#   docs/scenes.sh BUILD
#
# BUILD is a build folder (zorvane-headless, zorvane-assets, zorvane-lib and
# data.lib). Needs python3, which turns the screenshots into PNG files.
set -euo pipefail
(($# == 1)) || { echo "usage: docs/scenes.sh BUILD" >&2; exit 2; }
docs=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
for tool in zorvane-headless zorvane-assets zorvane-lib data.lib; do
    [[ -e $build/$tool ]] || { echo "scenes.sh: no $tool in $build" >&2; exit 2; }
done
command -v python3 >/dev/null || { echo "scenes.sh: needs python3" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private copy whose table any game enters, so that the name entry shows.
cp "$build/zorvane-headless" "$build/data.lib" "$work/"
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x00\\x00"; }
for i in 1 2 3 4 5 6 7 8 9 10; do
    printf 'PILOT     '
    le32 $((11 - i))
    le32 1
done >"$work/hs.dat"
"$build/zorvane-lib" delete "$work/data.lib" hs.dat
"$build/zorvane-lib" add "$work/data.lib" "$work/hs.dat" >/dev/null
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
headless=$work/zorvane-headless

# The first frame of SCENE in TRACE (whose fields match FILTER, if given),
# plus OFFSET.
frame_of() {
    local trace=$1 scene=$2 offset=$3 filter=${4:-}
    awk -v s="scene=$scene" -v f="$filter" -v o="$offset" \
        '$3 == s && (f == "" || $0 ~ f) { sub("frame=", "", $1); print $1 + o; exit }' "$trace"
}

# Each game once with its trace, then again with its screenshots.
"$headless" --until 3300 --no-record --trace "$work/idle.trace" >/dev/null
"$headless" --autopilot --daytime 43200 --until 4000 --no-record --trace "$work/play.trace" >/dev/null
"$headless" --autopilot --daytime 20000 --until 2000 --no-record --trace "$work/meteor.trace" >/dev/null

shots=()
shot() { shots+=(--screenshot "$1=$work/$2.bmp"); }
shot 400 title
shot "$(frame_of "$work/idle.trace" title 40 'helpY=0( |$)')" help
"$headless" --until 3300 --no-record "${shots[@]}" >/dev/null

shots=()
shot "$(frame_of "$work/play.trace" taunt 100)" taunt
shot "$(frame_of "$work/play.trace" portal 150)" screenshot
shot "$(frame_of "$work/play.trace" portal 240)" portal
shot "$(frame_of "$work/play.trace" game 200)" play
shot "$(frame_of "$work/play.trace" death 14)" death

shot "$(frame_of "$work/play.trace" entry 4)" name-entry
"$headless" --autopilot --daytime 43200 --until 4000 --no-record "${shots[@]}" >/dev/null

# The table, unhurried: a game started with a click and left to its fate.
printf '90 down left\n91 up left\n' >"$work/idle.script"
"$headless" --script "$work/idle.script" --until 2000 --no-record --trace "$work/idle-game.trace" \
    >/dev/null
shots=()
shot "$(frame_of "$work/idle-game.trace" table 150)" table
"$headless" --script "$work/idle.script" --until 2000 --no-record "${shots[@]}" >/dev/null

shots=()
shot "$(frame_of "$work/meteor.trace" meteor 270)" meteor-shower
"$headless" --autopilot --daytime 20000 --until 2000 --no-record "${shots[@]}" >/dev/null

shots=()
shot 780 pause
"$headless" --script "$docs/../tests/replays/keys-pad-pause.script" --until 800 --no-record \
    "${shots[@]}" >/dev/null

python3 - "$work" "$docs" <<'EOF'
import struct, sys, zlib
work, docs = sys.argv[1], sys.argv[2]
def png(src, dst):
    b = open(src, 'rb').read()
    off = struct.unpack_from('<I', b, 10)[0]
    w, h = struct.unpack_from('<ii', b, 18)
    stride = (3 * w + 3) & ~3
    rows = []
    for y in range(h):
        r = b[off + (h - 1 - y) * stride: off + (h - 1 - y) * stride + 3 * w]
        px = bytearray(3 * w)
        px[0::3], px[1::3], px[2::3] = r[2::3], r[1::3], r[0::3]
        rows.append(b'\0' + bytes(px))
    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data))
    with open(dst, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
png(f'{work}/screenshot.bmp', f'{docs}/screenshot.png')
for name in ['title', 'help', 'taunt', 'portal', 'play', 'pause', 'meteor-shower', 'death',
             'name-entry', 'table']:
    png(f'{work}/{name}.bmp', f'{docs}/scenes/{name}.png')
EOF
"$build/zorvane-assets" --sheet "$docs/contact-sheet.png"
echo "scenes.sh: drew docs/contact-sheet.png, docs/screenshot.png and docs/scenes/*.png"
