#!/usr/bin/env bash
# lintian on the Debian package that 40-install.sh made: any error fails the
# step, and so does any warning that is not one of those explained below, or
# a note that a program lacks a hardening flag. Other notes (I:), pedantic (P:)
# and experimental (X:) remarks are shown and let pass.
set -euo pipefail
cd "$(dirname "$0")/../.."
./setup.sh install lintian
build=${ZORVANE_BUILD:-build/test}
debs=("$build"/zorvane_*.deb)
[[ -f ${debs[0]} ]] || { echo "50-lintian: no package in $build (40-install.sh makes it)" >&2; exit 1; }

# The warnings we live with:
#   package-section-games-but-has-usr-bin: zorvane-lib, the archive tool, is no
#     game and lives in /usr/bin; so does a link to the game beside the one in
#     /usr/games, for root and sessions without /usr/games in their PATH.
explained=(package-section-games-but-has-usr-bin)

report=$(lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "${debs[0]}" 2>&1) ||
    status=$?
echo "$report"
if grep -q '^E: ' <<<"$report" || ((${status:-0} != 0)); then
    echo "50-lintian: lintian found errors in ${debs[0]}" >&2
    exit 1
fi
if grep -q '^[A-Z]: [^ ]*: hardening-' <<<"$report"; then
    echo "50-lintian: a program is built without a hardening flag" >&2
    exit 1
fi
unexplained=$(grep '^W: ' <<<"$report" | awk '{print $3}' | sort -u |
    grep -vxF -f <(printf '%s\n' "${explained[@]}") || true)
if [[ -n $unexplained ]]; then
    echo "50-lintian: warnings nobody has explained: $unexplained" >&2
    exit 1
fi
echo "50-lintian: no errors, $(grep -c '^W: ' <<<"$report" || true) explained warning(s)"
