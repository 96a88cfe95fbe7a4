// The music: the score's bytes, the synthesizer's notes and loops, and the
// music under the mixer's sounds: off leaves the mix as it was, pieces
// crossfade and start from their beginning, the death's fade ends in
// silence, the pause holds it, the volumes scale it.
#include "platform/Music.h"
#include "platform/MusicScore.h"
#include "platform/MusicSynth.h"
#include "platform/Settings.h"
#include "platform/host/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

constexpr int Rate = 48000;
constexpr int Bpm = 130; // 5538.46 frames a row at 48000: rows do not fall on whole frames

// Three pieces of one steady sine note each (440, 220 and 880 Hz), a bar of
// 16 rows long, struck at every bar's start.
music::Score Fixture() {
    music::Score s;
    music::Instrument sine;
    sine.wave = music::WaveSine;
    sine.attackMs = 0;
    sine.decayMs = 10;
    sine.sustain = 255;
    sine.releaseMs = 20;
    sine.volume = 200;
    s.instruments.push_back(sine);
    const char* names[] = {"title", "play", "meteor"};
    const uint8_t pitches[] = {69, 57, 81};
    for (int p = 0; p < 3; ++p) {
        music::Pattern pattern;
        pattern.notes.push_back({0, pitches[p], 12, 127});
        s.patterns.push_back(pattern);
        music::Piece piece;
        piece.name = names[p];
        piece.key = "A minor";
        piece.beatsPerMinute = Bpm;
        piece.steps = 2;
        music::Track track;
        track.steps = {{uint16_t(p), 0}, {uint16_t(p), 0}};
        piece.tracks.push_back(track);
        s.pieces.push_back(piece);
    }
    return s;
}

// Zero crossings of the left channel of interleaved stereo in [from, to).
int Crossings(const std::vector<float>& stereo, size_t from, size_t to) {
    int n = 0;
    for (size_t f = from + 1; f < to; ++f)
        n += (stereo[2 * f] >= 0) != (stereo[2 * (f - 1)] >= 0);
    return n;
}

TEST(MusicScore, ReadsBackWhatItWroteAndRefusesDamage) {
    const music::Score score = Fixture();
    const std::vector<uint8_t> bytes = music::EncodeScore(score);
    music::Score back;
    std::string why;
    ASSERT_TRUE(music::DecodeScore(bytes.data(), bytes.size(), back, why)) << why;
    EXPECT_EQ(music::EncodeScore(back), bytes);
    EXPECT_EQ(back.pieces[1].name, "play");
    EXPECT_NEAR(music::PieceSeconds(back.pieces[0]), 32 * 60.0 / (Bpm * 4), 1e-9);

    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"more after it", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"another magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"a newer version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"an unknown wave", [](std::vector<uint8_t>& b) { b[6] = music::WaveCount; }},
        // The last piece's last step names pattern 0x0103, which is not there.
        {"a pattern not in the score", [](std::vector<uint8_t>& b) { b[b.size() - 2] = 1; }},
        {"nothing", [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = bytes;
        c.damage(damaged);
        music::Score got;
        got.pieces.resize(1);
        why.clear();
        EXPECT_FALSE(music::DecodeScore(damaged.data(), damaged.size(), got, why));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(got.pieces.empty());
    }
}

TEST(MusicSynth, ItsArithmeticMatchesTheLibrarysToSixDigits) {
    for (double x : {-20.0, -3.7, -0.5, 0.0, 0.25, 0.999, 1.0, 5.5, 13.1})
        EXPECT_NEAR(music::Exp2(x) / std::exp2(x), 1.0, 1e-6) << x;
    for (float t : {0.0f, 0.1f, 0.25f, 0.37f, 0.5f, 0.75f, 0.9999f})
        EXPECT_NEAR(music::Sine(t), std::sin(2 * M_PI * t), 2e-5) << t;
}

TEST(MusicSynth, ANoteSoundsAtItsPitchForItsRowsAndThePieceComesRound) {
    const music::Score score = Fixture();
    const double row = Rate * 60.0 / (Bpm * 4);
    const size_t loop = size_t(std::ceil(32 * row));
    const std::vector<float> out = music::RenderPiece(score, 0, Rate, loop + size_t(row));
    // 440 Hz for twelve rows (struck at each bar), silent for the rest of a bar.
    const double seconds = 12 * row / Rate;
    EXPECT_NEAR(Crossings(out, 0, size_t(12 * row)), 2 * 440 * seconds, 2);
    EXPECT_EQ(Crossings(out, size_t(12 * row + 0.06 * Rate), size_t(16 * row)), 0);
    EXPECT_GT(std::fabs(out[2 * size_t(16 * row + 50)]), 0.0f); // the second bar's note
    // Round again after its two bars, on the frame the row falls due.
    for (size_t f = loop - 30; f < loop; ++f)
        EXPECT_FLOAT_EQ(out[2 * f], 0.0f) << f;
    EXPECT_NE(out[2 * (loop + 5)], 0.0f);
    EXPECT_NEAR(Crossings(out, loop, loop + size_t(row)), 2 * 440 * row / Rate, 2);
}

TEST(MusicSynth, TheSamplesDependOnNothingButTheScoreAndTheRate) {
    const music::Score score = Fixture();
    const std::vector<float> whole = music::RenderPiece(score, 1, Rate, 40000);
    EXPECT_EQ(music::RenderPiece(score, 1, Rate, 40000), whole);
    // Frame by frame, as the mixer asks, the same as in large blocks.
    music::Deck deck;
    music::StartDeck(deck, score, 1, Rate);
    std::vector<float> single(whole.size(), 0.0f);
    for (size_t f = 0; f < 40000; ++f)
        music::RenderDeck(deck, single.data() + 2 * f, 1);
    EXPECT_EQ(single, whole);
}

// ---- under the mixer ----
class MusicMixTest : public testing::Test {
  protected:
    host::Mixer mixer;
    music::Score score = Fixture();
    std::vector<uint8_t> bytes = music::EncodeScore(score);

    void SetUp() override {
        ResetMusic();
        settings = Settings{};
        ApplyMusicSettings();
        mixer.Open(2, Rate);
    }
    void TearDown() override {
        ResetMusic();
        settings = Settings{};
    }
    void Load() {
        std::string why;
        ASSERT_TRUE(LoadMusic(bytes.data(), bytes.size(), why)) << why;
    }
    // `frames` stereo frames of the mix.
    std::vector<int16_t> Mix(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        mixer.Mix(out.data(), frames);
        return out;
    }
    // The same piece's mix from nothing playing, in a mixer of its own.
    std::vector<int16_t> Fresh(MusicPiece piece, uint32_t frames) {
        ResetMusic();
        Load();
        ApplyMusicSettings();
        host::Mixer other;
        other.Open(2, Rate);
        PlayMusic(piece);
        std::vector<int16_t> out(size_t(frames) * 2);
        other.Mix(out.data(), frames);
        return out;
    }
    static bool Silent(const std::vector<int16_t>& v, size_t from) {
        for (size_t i = from; i < v.size(); ++i)
            if (v[i] != 0) return false;
        return true;
    }
    static constexpr uint32_t Ms(uint32_t ms) { return uint32_t(uint64_t(ms) * Rate / 1000); }
};

TEST_F(MusicMixTest, MusicOffLeavesEveryFrameOfTheMixAsItWas) {
    // A sound under way whatever the music does.
    auto mixWithSound = [&](const std::function<void()>& music) {
        host::Mixer m;
        m.Open(2, Rate);
        std::vector<int16_t> tone(96000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(((i / 40) % 2 ? 1 : -1) * 9000);
        const int s = m.Create(tone, 2, Rate);
        m.Play(s, true);
        music();
        std::vector<int16_t> out(96000 * 2);
        m.Mix(out.data(), 48000);
        PlayMusic(MusicMeteor);
        m.Mix(out.data() + 96000, 48000);
        return out;
    };
    const std::vector<int16_t> none = mixWithSound([] {});
    const struct {
        const char* what;
        std::function<void()> music;
    } cases[] = {
        {"settings say no",
         [&] {
             Load();
             settings.music = false;
             ApplyMusicSettings();
             PlayMusic(MusicTitle);
         }},
        {"turned off for the run",
         [&] {
             Load();
             TurnMusicOffForRun();
             PlayMusic(MusicPlay);
         }},
        {"asked for, never loaded", [] { PlayMusic(MusicTitle); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMusic();
        settings = Settings{};
        EXPECT_EQ(mixWithSound(c.music), none);
    }
    // And on, the same mix is no longer what it was.
    ResetMusic();
    settings = Settings{};
    EXPECT_NE(mixWithSound([&] {
                  Load();
                  ApplyMusicSettings();
              }),
              none);
}

TEST_F(MusicMixTest, ANewPieceCrossfadesInFromItsStart) {
    Load();
    PlayMusic(MusicTitle);
    const std::vector<int16_t> title = Mix(64 * 500);
    EXPECT_FALSE(Silent(title, size_t(Ms(MusicCrossfadeMs)) * 2));
    PlayMusic(MusicPlay); // seen at the next block of 64 frames, the mixer's next frame
    const std::vector<int16_t> after = Mix(Ms(2000));
    const std::vector<int16_t> fresh = Fresh(MusicPlay, Ms(2000));
    // Once the crossfade is over, the new piece alone, as from its start.
    const size_t from = size_t(Ms(MusicCrossfadeMs) + 200) * 2;
    EXPECT_TRUE(
        std::equal(after.begin() + ptrdiff_t(from), after.end(), fresh.begin() + ptrdiff_t(from)));
    // And no step on the way larger than either piece takes by itself.
    int largest = 0, own = 0;
    for (size_t i = 2; i < from; ++i) {
        largest = std::max(largest, std::abs(after[i] - after[i - 2]));
        own = std::max({own, std::abs(fresh[i] - fresh[i - 2]), std::abs(title[i] - title[i - 2])});
    }
    EXPECT_LE(largest, own + own / 10);
}

TEST_F(MusicMixTest, TheDeathsFadeEndsInSilenceAndTheNextPieceStartsAfresh) {
    Load();
    PlayMusic(MusicPlay);
    Mix(64 * 1400); // just after the second bar's note is struck: it sounds through the fade
    FadeOutMusic();
    const std::vector<int16_t> fading = Mix(Ms(MusicFadeOutMs + 100));
    // Still sounding halfway, at about half its level.
    int early = 0, half = 0;
    for (size_t i = 0; i < size_t(Ms(200)) * 2; ++i)
        early = std::max(early, std::abs(int(fading[i])));
    for (size_t i = size_t(Ms(MusicFadeOutMs / 2)) * 2; i < size_t(Ms(MusicFadeOutMs / 2 + 50)) * 2;
         ++i)
        half = std::max(half, std::abs(int(fading[i])));
    EXPECT_NEAR(double(half) / early, 0.5, 0.08);
    EXPECT_TRUE(Silent(fading, size_t(Ms(MusicFadeOutMs + 10)) * 2));
    EXPECT_TRUE(Silent(Mix(Ms(1000)), 0));
    PlayMusic(MusicTitle);
    const std::vector<int16_t> next = Mix(Ms(1000));
    EXPECT_EQ(next, Fresh(MusicTitle, Ms(1000)));
}

TEST_F(MusicMixTest, APauseHoldsTheMusicWhereItIs) {
    Load();
    PlayMusic(MusicMeteor);
    const std::vector<int16_t> before = Mix(Ms(1000));
    mixer.Pause(true);
    EXPECT_TRUE(Silent(Mix(Ms(3000)), size_t(Ms(10)) * 2));
    mixer.Pause(false);
    const std::vector<int16_t> after = Mix(Ms(1000));
    // It goes on from about where it stopped (the fades' length on), not
    // three seconds later: the same frames as a run that never paused.
    const std::vector<int16_t> straight = Fresh(MusicMeteor, Ms(2200));
    const size_t compared = size_t(Ms(500)) * 2;
    const size_t tail = after.size() - compared;
    bool found = false;
    for (size_t lag = 0; lag <= size_t(Ms(20)) && !found; ++lag) {
        const size_t at = size_t(Ms(1000)) * 2 + tail + lag * 2;
        found = std::equal(after.begin() + ptrdiff_t(tail), after.end(),
                           straight.begin() + ptrdiff_t(at));
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(Silent(before, 0));
}

TEST_F(MusicMixTest, TheMusicVolumeAndTheMixsVolumeScaleIt) {
    Load();
    PlayMusic(MusicTitle);
    const std::vector<int16_t> full = Mix(Ms(1000));
    const struct {
        const char* what;
        int musicVolume, mixVolume;
        double share;
    } cases[] = {{"music volume 50", 50, 100, 0.5},
                 {"the mix at 30", 100, 30, 0.3},
                 {"music volume 0", 0, 100, 0.0},
                 {"muted", 100, 0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMusic();
        Load();
        settings.musicVolume = c.musicVolume;
        ApplyMusicSettings();
        host::Mixer m;
        m.Open(2, Rate);
        m.SetVolume(c.mixVolume);
        PlayMusic(MusicTitle);
        std::vector<int16_t> out(full.size());
        m.Mix(out.data(), Ms(1000));
        for (size_t i = size_t(Ms(600)) * 2; i < out.size(); i += 97)
            ASSERT_NEAR(out[i], full[i] * c.share, 1.5) << i;
    }
}

TEST_F(MusicMixTest, SwitchedOffItFadesToNothingAndBackOnItsPieceStartsAgain) {
    Load();
    PlayMusic(MusicPlay);
    Mix(64 * 300);
    ToggleMusic();
    EXPECT_FALSE(settings.music);
    const std::vector<int16_t> off = Mix(Ms(1000));
    EXPECT_FALSE(Silent(off, 0));
    EXPECT_TRUE(Silent(off, size_t(Ms(MusicSwitchOffMs + 5)) * 2));
    // The scene changes while it is off; on again, the scene's piece plays.
    PlayMusic(MusicMeteor);
    EXPECT_TRUE(Silent(Mix(64 * 100), 0));
    ToggleMusic();
    EXPECT_TRUE(settings.music && MusicOn());
    const std::vector<int16_t> on = Mix(Ms(1000));
    EXPECT_EQ(on, Fresh(MusicMeteor, Ms(1000)));
}

} // namespace
