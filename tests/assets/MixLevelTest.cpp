// The loudest the game's six sounds can be together, through the SDL host's
// mixer at volume 100: each one's highest (and lowest) sample lined up on
// the same instant, the engine loop included, and then with each piece of
// music at its own loudest instant under them. The mix must never clip.
#include "assets/LibFile.h"
#include "platform/Music.h"
#include "platform/MusicScore.h"
#include "platform/MusicSynth.h"
#include "platform/Settings.h"
#include "platform/host/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

struct Wave {
    std::vector<int16_t> samples; // mono
    uint32_t rate = 0;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

// The entry's samples: 16-bit PCM, its channels averaged to one.
Wave ReadWave(const std::string& archive, const std::string& name) {
    LibFile lib;
    EXPECT_TRUE(lib.Openlib(archive));
    const int32_t n = lib.filenumber(name);
    EXPECT_GT(n, 0) << name;
    std::ifstream in(archive, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const size_t start = size_t(lib.filestart(n) - 1);
    std::vector<uint8_t> b(all.begin() + ptrdiff_t(start),
                           all.begin() + ptrdiff_t(start + size_t(lib.filesize(n))));
    Wave w;
    uint32_t channels = 1, bits = 16;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + 4));
        const uint32_t size = Le(b, at + 4, 4);
        if (id == "fmt ") {
            channels = Le(b, at + 10, 2);
            w.rate = Le(b, at + 12, 4);
            bits = Le(b, at + 22, 2);
        } else if (id == "data") {
            EXPECT_EQ(bits, 16u) << name;
            for (size_t i = at + 8;
                 i + 2 * channels <= at + 8 + size && i + 2 * channels <= b.size();
                 i += 2 * channels) {
                int32_t sum = 0;
                for (uint32_t c = 0; c < channels; ++c)
                    sum += int16_t(Le(b, i + 2 * c, 2));
                w.samples.push_back(int16_t(sum / int32_t(channels)));
            }
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

TEST(MixLevel, AllSixSoundsAtTheirPeaksTogetherNeverClip) {
    const std::string archive = ZORVANE_BUILD_DIR "/data.lib";
    if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no data.lib in the build folder";
    const char* names[] = {"shot.wav", "shipsnd.wav", "eboom.wav",
                           "haha.wav", "playdie.wav", "shothit.wav"};
    std::vector<Wave> waves;
    for (const char* name : names)
        waves.push_back(ReadWave(archive, name));
    for (int sign : {+1, -1}) {
        SCOPED_TRACE(sign > 0 ? "highest samples" : "lowest samples");
        host::Mixer mixer;
        mixer.Open(1, int(waves[0].rate));
        // Where each sound peaks, and the latest of those instants.
        std::vector<size_t> peakAt;
        double peaks = 0;
        for (const Wave& w : waves) {
            ASSERT_EQ(w.rate, waves[0].rate);
            size_t best = 0;
            for (size_t i = 0; i < w.samples.size(); ++i)
                if (sign * w.samples[i] > sign * w.samples[best]) best = i;
            peakAt.push_back(best);
            peaks += std::abs(double(w.samples[best]));
        }
        const size_t latest = *std::max_element(peakAt.begin(), peakAt.end());
        std::vector<int> handles;
        for (const Wave& w : waves)
            handles.push_back(mixer.Create(w.samples, 2, w.rate));
        // Each starts so that its peak falls at `latest` (a peak within a
        // sound's first 5 ms is softened by its fade-in, as it always is).
        size_t longest = 0;
        for (size_t k = 0; k < waves.size(); ++k)
            longest = std::max(longest, latest - peakAt[k] + waves[k].samples.size());
        std::vector<int16_t> out(longest + 200);
        for (size_t f = 0; f < longest + 200; ++f) {
            for (size_t k = 0; k < waves.size(); ++k)
                if (f == latest - peakAt[k])
                    mixer.Play(handles[k], names[k] == std::string("shipsnd.wav"));
            mixer.Mix(&out[f], 1);
        }
        const float peakIn = mixer.TakePeakIn();
        const uint64_t limited = mixer.TakeLimited();
        int peakOut = 0;
        for (int16_t v : out)
            peakOut = std::max(peakOut, std::abs(int(v)));
        std::printf("[ figure ] %s: the six peaks add to %.2f of full scale; mixed at volume 100 "
                    "they reach %.2f (%.1f dB over); out of the limiter %d (%.2f dB below full "
                    "scale), %llu samples turned down, none clipped\n",
                    sign > 0 ? "highest" : "lowest", peaks / 32767.0, peakIn / 32767.0,
                    20 * std::log10(peakIn / 32767.0), peakOut, 20 * std::log10(32767.0 / peakOut),
                    (unsigned long long)limited);
        EXPECT_GT(peakIn, 32767.0f); // the worst case would clip without the limiter
        EXPECT_LE(peakOut, int(host::Mixer::Ceiling) + 1);
        EXPECT_GT(limited, 0u);
    }
}

TEST(MixLevel, EveryPieceOfMusicAtItsPeakUnderAllSixSoundsAtTheirsNeverClips) {
    const std::string archive = ZORVANE_BUILD_DIR "/data.lib";
    if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no data.lib in the build folder";
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(lib.ReadEntry(lib.filenumber("music.dat"), bytes));
    music::Score score;
    std::string why;
    ASSERT_TRUE(music::DecodeScore(bytes.data(), bytes.size(), score, why)) << why;
    const char* names[] = {"shot.wav", "shipsnd.wav", "eboom.wav",
                           "haha.wav", "playdie.wav", "shothit.wav"};
    std::vector<Wave> waves;
    for (const char* name : names)
        waves.push_back(ReadWave(archive, name));
    const int rate = int(waves[0].rate);
    for (MusicPiece piece : {MusicTitle, MusicPlay, MusicMeteor}) {
        SCOPED_TRACE(MusicPieceName(piece));
        size_t index = 0;
        while (score.pieces[index].name != MusicPieceName(piece))
            ++index;
        // Where the piece, as the mono mixer takes it, peaks in its first time round.
        const uint64_t frames = uint64_t(music::PieceSeconds(score.pieces[index]) * rate);
        const std::vector<float> stereo = music::RenderPiece(score, index, rate, frames);
        size_t peakAt = 0;
        for (size_t f = 0; f < frames; ++f)
            if (std::fabs(stereo[2 * f] + stereo[2 * f + 1]) >
                std::fabs(stereo[2 * peakAt] + stereo[2 * peakAt + 1]))
                peakAt = f;
        // A peak within the fade-in would be softened by it: the sounds come
        // at the later peak of a second time round.
        const size_t at = peakAt < size_t(rate) ? peakAt + frames : peakAt;
        ResetMusic();
        settings = Settings{};
        ApplyMusicSettings();
        ASSERT_TRUE(LoadMusic(bytes.data(), bytes.size(), why)) << why;
        host::Mixer mixer;
        mixer.Open(1, rate);
        std::vector<int> handles;
        std::vector<size_t> starts;
        for (const Wave& w : waves) {
            handles.push_back(mixer.Create(w.samples, 2, w.rate));
            size_t best = 0;
            for (size_t i = 0; i < w.samples.size(); ++i)
                if (std::abs(w.samples[i]) > std::abs(w.samples[best])) best = i;
            starts.push_back(at - best);
        }
        PlayMusic(piece);
        std::vector<int16_t> out(at + size_t(rate) * 3);
        // The music alone up to the first sound, then each sound at its start.
        const size_t first = *std::min_element(starts.begin(), starts.end());
        mixer.Mix(out.data(), uint32_t(first));
        const float musicPeak = mixer.TakePeakIn();
        for (size_t f = first; f < out.size(); ++f) {
            for (size_t j = 0; j < waves.size(); ++j)
                if (starts[j] == f) mixer.Play(handles[j], names[j] == std::string("shipsnd.wav"));
            mixer.Mix(&out[f], 1);
        }
        const float peakIn = mixer.TakePeakIn();
        int peakOut = 0;
        for (int16_t v : out)
            peakOut = std::max(peakOut, std::abs(int(v)));
        std::printf("[ figure ] %s at its peak under the six sounds at theirs: %.2f of full scale "
                    "into the limiter, %d out (%.2f dB below full scale)\n",
                    MusicPieceName(piece), peakIn / 32767.0, peakOut,
                    20 * std::log10(32767.0 / peakOut));
        EXPECT_LT(musicPeak, host::Mixer::Ceiling); // the music alone never needs the limiter
        EXPECT_LE(peakOut, int(host::Mixer::Ceiling) + 1);
        ResetMusic();
    }
}

} // namespace
