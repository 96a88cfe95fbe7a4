#!/bin/sh
# Builds the libFuzzer targets with clang and runs each one for 20 seconds
# (FUZZ_SECONDS to change that) from its seed corpus. A crash, a sanitizer
# report or a timeout fails the step; the finding is left in the build folder.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-20}"

"$root/setup.sh" install fuzz hall

CXX=clang++ cmake -S "$root" -B "$build" -DZORVANE_FUZZ=ON -DZORVANE_TESTS=OFF \
    -DZORVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j2 --target fuzz_archive fuzz_sprite fuzz_sound fuzz_script \
    fuzz_scores fuzz_replay fuzz_music fuzz_hall_request fuzz_hall_accept

status=0
for target in archive sprite sound script scores replay music hall_request hall_accept; do
    corpus="$build/fuzz-corpus/$target"
    mkdir -p "$corpus"
    echo "== fuzz_$target for ${seconds}s"
    # stderr of the code under test is closed (every damaged picture says
    # why there); the fuzzer and the sanitizers still report.
    if ! (cd "$build" && "./fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -close_fd_mask=2 -print_final_stats=1 \
        "$corpus" "$root/fuzz/corpus/$target"); then
        echo "fuzz_$target found a fault (see $build/crash-* or leak-* / timeout-*)"
        status=1
    fi
done
exit $status
