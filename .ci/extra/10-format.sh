#!/usr/bin/env bash
# The sources stay as .clang-format lays them out: a file it would change
# fails the step and the differences are shown.
set -euo pipefail
"$(dirname "$0")/../../setup.sh" install format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "10-format: run clang-format -i on the files above" >&2
    exit 1
fi
echo "10-format: ${#files[@]} files formatted"
