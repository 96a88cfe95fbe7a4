#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for 20 seconds
# (FUZZ_SECONDS to change that) from its seed corpus, FUZZ_JOBS targets at a
# time (2, the CI machine's cores). A crash, a sanitizer report or a timeout
# fails the step; the finding is left in the build folder and the target's
# output is printed. With --build-only it builds them and stops (.ci/run
# builds them so beside the stages before this one).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/clang" # the clang tree that 25-clang.sh shares (.ci/clang-tree)
seconds="${FUZZ_SECONDS:-20}"
jobs="${FUZZ_JOBS:-2}"
targets=(archive sprite sound script scores replay music hall_request hall_accept)

"$root/setup.sh" install game test fuzz hall

"$root/.ci/clang-tree" "${targets[@]/#/fuzz_}"
[[ ${1:-} == --build-only ]] && exit 0

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One target: its output into its own log, its status as the job's.
fuzz() {
    local target=$1 corpus="$build/fuzz-corpus/$1"
    mkdir -p "$corpus"
    # stderr of the code under test is closed (every damaged picture says
    # why there); the fuzzer and the sanitizers still report.
    (cd "$build" && "./fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -close_fd_mask=2 -print_final_stats=1 \
        "$corpus" "$root/fuzz/corpus/$target") >"$logs/$target" 2>&1
}

status=0
pids=() names=()
finish() { # waits for the oldest job still running
    local name=${names[0]}
    if wait "${pids[0]}"; then
        echo "== fuzz_$name for ${seconds}s: $(grep -m1 '^stat::number_of_executed_units' "$logs/$name" || echo done)"
    else
        cat "$logs/$name"
        echo "fuzz_$name found a fault (see $build/crash-* or leak-* / timeout-*)"
        status=1
    fi
    pids=("${pids[@]:1}") names=("${names[@]:1}")
}
for target in "${targets[@]}"; do
    ((${#pids[@]} < jobs)) || finish
    fuzz "$target" &
    pids+=($!) names+=("$target")
done
while ((${#pids[@]} > 0)); do finish; done
exit $status
