// What the music costs the sound device's thread: one second of each piece
// mixed at 48000 Hz stereo through the device's mixer, against the anchor,
// one second of the same mixer with the engine's loop alone (what play
// always mixes) and no music. The music's share of a core is its time for
// one second of sound.
//
// Run it from the build folder (it reads data.lib there):
//   bench_music --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "platform/Music.h"
#include "assets/LibFile.h"
#include "platform/Settings.h"
#include "platform/host/headless.h"
#include "platform/host/mixer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr uint32_t Block = 1024; // as a sound device asks, about 21 ms at a time

std::vector<uint8_t> Entry(const char* name) {
    LibFile lib;
    std::vector<uint8_t> bytes;
    if (!lib.Openlib("data.lib") || !lib.ReadEntry(lib.filenumber(name), bytes)) {
        std::fprintf(stderr, "bench_music: run it from the build folder (no %s in data.lib)\n",
                     name);
        std::exit(1);
    }
    return bytes;
}

// The engine's loop as the device holds it: its 22050 Hz mono samples taken
// to 48000 Hz stereo, nearest frame (its cost to mix is all that counts).
std::vector<int16_t> EngineLoop() {
    const std::vector<uint8_t> wav = Entry("shipsnd.wav");
    std::vector<int16_t> mono;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        mono.push_back(int16_t(wav[i] | wav[i + 1] << 8));
    std::vector<int16_t> out;
    for (size_t f = 0; f < mono.size() * Rate / 22050; ++f) {
        const int16_t s = mono[f * 22050 / Rate];
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

void MixSeconds(benchmark::State& state, int piece) {
    static const std::vector<uint8_t> score = Entry("music.dat");
    static const std::vector<int16_t> engine = EngineLoop();
    headless::Reset();
    ResetMusic();
    settings = Settings{};
    ApplyMusicSettings();
    std::string why;
    if (piece >= 0 && !LoadMusic(score.data(), score.size(), why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    host::Mixer mixer;
    mixer.Open(2, Rate);
    mixer.Play(mixer.Create(engine, 4, 22050), true);
    if (piece >= 0) PlayMusic(MusicPiece(piece));
    std::vector<int16_t> out(size_t(Block) * 2);
    // Past the fade-in, as in play.
    for (int i = 0; i < Rate / int(Block); ++i)
        mixer.Mix(out.data(), Block);
    for (auto _ : state) {
        for (uint32_t done = 0; done < uint32_t(Rate); done += Block)
            mixer.Mix(out.data(), Block);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("one second of sound");
    ResetMusic();
}

void BM_EngineLoopAlone(benchmark::State& state) {
    MixSeconds(state, -1);
}
void BM_EngineLoopAndTitleMusic(benchmark::State& state) {
    MixSeconds(state, MusicTitle);
}
void BM_EngineLoopAndPlayMusic(benchmark::State& state) {
    MixSeconds(state, MusicPlay);
}
void BM_EngineLoopAndMeteorMusic(benchmark::State& state) {
    MixSeconds(state, MusicMeteor);
}

BENCHMARK(BM_EngineLoopAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLoopAndTitleMusic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLoopAndPlayMusic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLoopAndMeteorMusic)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
