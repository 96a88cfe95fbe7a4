// The SDL host's mixer, measured on the samples it mixes: fades where a sound
// stops, starts, restarts or pauses, a loop's seam, the volume, and the
// limiter that keeps any number of loud sounds below full scale.
#include "platform/host/mixer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

constexpr int Rate = 22050;
// About 5 ms of fade at 22050 Hz, and the limiter's delay.
constexpr int Fade = Rate * host::Mixer::FadeMs / 1000;
constexpr int Delay = Rate * host::Mixer::LookAheadMs / 1000 + 1;

class MixerTest : public testing::Test {
  protected:
    host::Mixer mixer;
    void SetUp() override { mixer.Open(1, Rate); }

    // A mono sound of `frames` samples, sample i being wave(i).
    int Sound(int frames, const std::function<int16_t(int)>& wave) {
        std::vector<int16_t> s(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            s[size_t(i)] = wave(i);
        return mixer.Create(std::move(s), 2, Rate);
    }
    std::vector<int16_t> Mix(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames));
        mixer.Mix(out.data(), uint32_t(frames));
        return out;
    }
    // The largest difference between neighbouring samples of out[from, to).
    static int LargestStep(const std::vector<int16_t>& out, size_t from, size_t to) {
        int step = 0;
        for (size_t i = std::max<size_t>(from, 1); i < to && i < out.size(); ++i)
            step = std::max(step, std::abs(int(out[i]) - int(out[i - 1])));
        return step;
    }
};

// A level of 16000 that starts and stops at once would step by 16000; faded
// over 110 samples no step is more than 16000 / 110 and a little.
constexpr int Level = 16000;
constexpr int FadeStep = Level / Fade + 2;

TEST_F(MixerTest, EveryStartStopRestartAndPauseFadesOverFiveMilliseconds) {
    const struct {
        const char* what;
        std::function<void(host::Mixer&, int)> act; // after 2000 frames of the sound
    } cases[] = {
        {"stopped", [](host::Mixer& m, int s) { m.Stop(s); }},
        {"restarted from its start",
         [](host::Mixer& m, int s) {
             m.Stop(s);
             m.SetPosition(s, 0);
             m.Play(s, false);
         }},
        {"paused", [](host::Mixer& m, int) { m.Pause(true); }},
        {"muted", [](host::Mixer& m, int) { m.SetVolume(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mixer = host::Mixer{};
        mixer.Open(1, Rate);
        // A sound that starts at full level and changes only slowly.
        const int s = Sound(20000, [](int i) { return int16_t(Level - (i % 4000)); });
        mixer.Play(s, false);
        std::vector<int16_t> out = Mix(2000);
        c.act(mixer, s);
        const std::vector<int16_t> after = Mix(2000);
        out.insert(out.end(), after.begin(), after.end());
        EXPECT_EQ(out[size_t(Delay - 1)], 0); // nothing before the delay
        EXPECT_LE(LargestStep(out, 0, out.size()), FadeStep);
        // At full level once the fade-in is over.
        EXPECT_NEAR(out[size_t(Delay + Fade + 10)], Level - Fade - 10, 2);
    }
}

TEST_F(MixerTest, APauseHoldsEverySoundWhereItIsAndResumesFromThere) {
    // The sound counts its own samples, so the output tells where it is.
    const int s = Sound(30000, [](int i) { return int16_t(i); });
    mixer.Play(s, false);
    Mix(1000);
    mixer.Pause(true);
    std::vector<int16_t> held = Mix(3000);
    // Faded out within the fade (and the delay), then silent while held.
    for (size_t i = size_t(Fade + Delay + 1); i < held.size(); ++i)
        ASSERT_EQ(held[i], 0) << i;
    EXPECT_TRUE(mixer.Playing(s));
    mixer.Pause(false);
    const std::vector<int16_t> on = Mix(2000);
    // Once faded in again it goes on a fade's length past where it paused,
    // not 3000 samples later.
    const int at = on[size_t(Delay + Fade + 100)];
    EXPECT_NEAR(at, 1000 + Fade + 100 + Fade, 3);
    EXPECT_LE(LargestStep(on, 0, on.size()), 1000 / Fade + 8);
}

TEST_F(MixerTest, ALoopsSeamJoinsWithoutAStep) {
    // A rising ramp: played plainly its end drops from 12000 to 0 at once.
    const int frames = 2205;
    const int s = Sound(frames, [](int i) { return int16_t(i * 12000 / frames); });
    mixer.Play(s, true);
    const std::vector<int16_t> out = Mix(frames * 5);
    const int rampStep = 12000 / frames + 1;
    // Past the fade-in, across four seams.
    EXPECT_LE(LargestStep(out, size_t(Delay + Fade), out.size()), 12000 / Fade + rampStep);
    EXPECT_TRUE(mixer.Looping(s));
    // After its first time round it plays from the end of the blend: every
    // lap is as long as the sound less the fade, and the same.
    const int lap = frames - Fade;
    for (int at : {100, 1000, 2000})
        EXPECT_NEAR(out[size_t(Delay + frames + at)], out[size_t(Delay + frames + lap + at)], 1)
            << at;
}

TEST_F(MixerTest, AOneShotEndsWithItsLastSampleAndIsNoLongerPlaying) {
    const int s = Sound(500, [](int) { return int16_t(100); });
    mixer.Play(s, false);
    Mix(499);
    EXPECT_TRUE(mixer.Playing(s));
    Mix(1);
    EXPECT_FALSE(mixer.Playing(s));
    mixer.Play(s, false); // from its end: over at once
    EXPECT_FALSE(mixer.Playing(s));
    mixer.Play(s, true); // a loop from its end starts again
    EXPECT_TRUE(mixer.Looping(s));
}

TEST_F(MixerTest, TheVolumeScalesTheMixAndGlidesToANewLevel) {
    const int s = Sound(40000, [](int) { return int16_t(20000); });
    mixer.Play(s, true);
    Mix(2000);
    const struct {
        int percent, level;
    } cases[] = {{50, 10000}, {10, 2000}, {0, 0}, {100, 20000}, {70, 14000}};
    for (const auto& c : cases) {
        mixer.SetVolume(c.percent);
        const std::vector<int16_t> out = Mix(1000);
        EXPECT_NEAR(out.back(), c.level, 1) << c.percent;
        EXPECT_LE(LargestStep(out, 0, out.size()), 20000 / Fade + 3) << c.percent;
    }
}

TEST_F(MixerTest, NoNumberOfLoudSoundsClipsAndQuietOnesPassUntouched) {
    // Six sounds at full scale, in phase: six times too loud.
    std::vector<int> loud;
    for (int k = 0; k < 6; ++k)
        loud.push_back(Sound(6000, [](int i) { return int16_t(i % 200 < 100 ? 32767 : -32768); }));
    for (int k : loud)
        mixer.Play(k, false);
    const std::vector<int16_t> out = Mix(6000);
    EXPECT_GT(mixer.TakePeakIn(), 6 * 32000.0f);
    EXPECT_GT(mixer.TakeLimited(), 0u);
    for (int16_t v : out)
        ASSERT_LE(std::abs(int(v)), int(host::Mixer::Ceiling) + 1);
    // Even there the gain comes down gradually: no step larger than a full
    // swing of the square wave itself.
    EXPECT_LE(LargestStep(out, 0, out.size()), 2 * int(host::Mixer::Ceiling) + 2);

    // A quiet sound comes out as it went in, a delay later.
    mixer = host::Mixer{};
    mixer.Open(1, Rate);
    const int quiet = Sound(3000, [](int i) { return int16_t((i * 37) % 2001 - 1000); });
    mixer.Play(quiet, false);
    const std::vector<int16_t> q = Mix(3000);
    EXPECT_EQ(mixer.TakeLimited(), 0u);
    for (int i = Delay + Fade; i < 3000; ++i)
        ASSERT_EQ(q[size_t(i)], int16_t(((i - Delay) * 37) % 2001 - 1000)) << i;
}

} // namespace
