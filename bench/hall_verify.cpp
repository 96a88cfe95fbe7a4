// What the hall's workers do with each replay, two ways, on the same files in
// the same run: played in a child forked from the worker's pristine image
// (what the hall does), and played in the worker's own process after the
// per-game reset, one after another (what it could do instead). The gap is
// what the isolation costs: a fork and the pages the child touches.
//
// Run it from the build folder (it reads data.lib there), with the replays
// to play as arguments (default: the corpus, tests/replays/*.zvr).
#include "hall/Verify.h"
#include "hall/Workers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> replays;
size_t next = 0;

const std::vector<uint8_t>& NextReplay() {
    return replays[next++ % replays.size()];
}

void BM_PlayInForkedChild(benchmark::State& state) {
    for (auto _ : state) {
        const hall::Verdict v = hall::PlayInChild(NextReplay(), 60, -1);
        if (!v.verified) state.SkipWithError(v.error.c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlayInForkedChild)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_PlayInThisProcess(benchmark::State& state) {
    for (auto _ : state) {
        const hall::Verdict v = hall::PlayHere(NextReplay());
        if (!v.verified) state.SkipWithError(v.error.c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlayInThisProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty())
        for (const auto& e :
             std::filesystem::directory_iterator(ZORVANE_BENCH_DIR "/../tests/replays"))
            if (e.path().extension() == ".zvr") paths.push_back(e.path().string());
    for (const std::string& p : paths) {
        std::ifstream in(p, std::ios::binary);
        replays.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string why;
    if (replays.empty() || !hall::LoadEngine("data.lib", why)) {
        std::fprintf(stderr, "bench_hall_verify: %s\n",
                     replays.empty() ? "no replays" : why.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
