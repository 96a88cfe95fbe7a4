// Wave entries decoded into sound buffers.
#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/headless.h"
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

using namespace fixtures;

namespace {

// Checks how wave entries of an archive become sound buffers, and what is left behind when an
// entry is missing, damaged or in a format the device refuses. Each test builds an archive from
// fixture waves, opens it with another LibFile and loads by name, on a headless device that SetUp
// resets and opens and TearDown closes. Buffer sizes are not read directly: a sound is played once
// and the virtual clock counted until it stops.
class SoundLoading : public testing::Test {
  protected:
    TempDir dir;
    std::string archive = dir / "data.lib";

    void SetUp() override {
        headless::Reset();
        ASSERT_TRUE(InitDirectSound());
    }
    void TearDown() override { CloseDirectSound(); }

    // Starts from no archive and adds the entries in the order of the list, which the invalid-wave
    // test relies on to have next.wav follow bad.wav.
    void Build(const std::vector<std::pair<std::string, Bytes>>& entries) {
        std::filesystem::remove(archive);
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        for (const auto& [name, bytes] : entries) {
            WriteFile(dir / name, bytes);
            ASSERT_TRUE(lib.AddFile(dir / name));
        }
    }

    // How long a one-shot play of the sound lasts, in whole milliseconds of
    // the virtual clock: it gives away the buffer's size and byte rate.
    static int PlayingMilliseconds(SoundId id) {
        PlaySound(id, false);
        int ms = 0;
        // The bound ends the loop should a sound never stop. Each Idle counts as one millisecond,
        // so a part of one rounds up: 22.7 gives 23.
        while (SoundPlaying(id) && ms < 100000) {
            host::Idle();
            ++ms;
        }
        return ms;
    }
};

Wave Canonical(size_t sampleBytes) {
    Wave w;
    w.samples = Pattern(sampleBytes, 1);
    return w;
}

TEST_F(SoundLoading, ACanonicalWaveBecomesABufferOfItsFormatAndSize) {
    const Bytes canonical = Canonical(1000).Encode();
    // 44 bytes of header and 1000 of samples; the byte offsets used for the invalid waves further
    // down count on this layout.
    ASSERT_EQ(canonical.size(), 1044u);
    Wave listed = Canonical(1000);
    PutText(listed.between, "LIST");
    Put32(listed.between, 10);
    PutText(listed.between, "INFOISFT\0\0");
    Wave stereo = Canonical(1000);
    stereo.channels = 2;
    Build({{"mono.wav", canonical},
           {"listed.wav", listed.Encode()},
           {"stereo.wav", stereo.Encode()}});

    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_EQ(lib.LoadSoundfromLib("mono.wav"), 0);
    EXPECT_EQ(lib.LoadSoundfromLib("listed.wav"), 1);
    EXPECT_EQ(lib.LoadSoundfromLib("stereo.wav"), 2);
    EXPECT_TRUE(headless::MessageBoxes().empty());
    // 1000 bytes at 44100 bytes a second last 22.7 ms; stereo plays twice as fast.
    EXPECT_EQ(PlayingMilliseconds(0), 23);
    EXPECT_EQ(PlayingMilliseconds(1), 23);
    EXPECT_EQ(PlayingMilliseconds(2), 12);
}

TEST_F(SoundLoading, AMissingNameTakesNoSlot) {
    Build({{"a.wav", Canonical(100).Encode()}, {"b.wav", Canonical(200).Encode()}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_EQ(lib.LoadSoundfromLib("a.wav"), 0);
    // The 0 returned here is also the id of a.wav, so only lastSound and the number of buffers
    // show that nothing was made.
    EXPECT_EQ(lib.LoadSoundfromLib("missing.wav"), 0);
    EXPECT_EQ(lastSound, 0);
    EXPECT_EQ(lib.LoadSoundfromLib("B.WAV"), 1);
    EXPECT_EQ(lastSound, 1);
    EXPECT_EQ(soundBuffers.size(), 2u);
}

TEST_F(SoundLoading, InvalidWavesShowTheMessageAndKeepThePreviousSound) {
    Wave capitals = Canonical(1000);
    capitals.dataTag = "DATA";
    Wave oversized = Canonical(1000);
    Bytes oversizedBytes = oversized.Encode();
    oversizedBytes[40] = 0xE9; // data size 1001: one byte more than the entry holds
    oversizedBytes[41] = 0x03;
    const Bytes canonical = Canonical(1000).Encode();
    // Of the two waves cut short, 36 bytes end just before the header of the data chunk, and 30
    // end inside the format chunk, which runs from byte 12 to 36.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"\"DATA\" in capitals", capitals.Encode()},
        {"data size beyond the entry", oversizedBytes},
        {"negative data size",
         [&] {
             Bytes b = canonical;
             // Byte 43 is the top byte of the little-endian data size, so 0x80 sets the sign bit.
             b[43] = 0x80;
             return b;
         }()},
        {"no data chunk", Bytes(canonical.begin(), canonical.begin() + 36)},
        {"shorter than the format", Bytes(canonical.begin(), canonical.begin() + 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs ids that count from 0 and an empty message list, since it expects exact
        // ids and exactly one message.
        CloseDirectSound();
        headless::Reset();
        ASSERT_TRUE(InitDirectSound());
        // The next entry holds a data chunk the search must not run into.
        Build({{"short.wav", Canonical(100).Encode()},
               {"bad.wav", c.bytes},
               {"next.wav", Canonical(4000).Encode()}});
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        ASSERT_EQ(lib.LoadSoundfromLib("short.wav"), 0);
        EXPECT_EQ(lib.LoadSoundfromLib("bad.wav"), 1);
        ASSERT_EQ(headless::MessageBoxes().size(), 1u);
        EXPECT_EQ(headless::MessageBoxes()[0], "Invalid Wave: Invalid wave data.");
        // The sound made is the one read before: 100 bytes, 3 ms.
        EXPECT_EQ(PlayingMilliseconds(1), 3);

        // With nothing read before there is no sound to make: the program ends.
        LibFile fresh;
        ASSERT_TRUE(fresh.Openlib(archive));
        // What was read before belongs to the LibFile object: short.wav is already a sound on this
        // same device, yet the new object cannot fall back on it.
        EXPECT_THROW(fresh.LoadSoundfromLib("bad.wav"), ProcessEnd);
    }
}

TEST_F(SoundLoading, AFormatTheDeviceRefusesEndsTheProgram) {
    Wave compressed = Canonical(100);
    compressed.formatTag = 2;
    Build({{"adpcm.wav", compressed.Encode()}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    try {
        lib.LoadSoundfromLib("adpcm.wav");
        ADD_FAILURE() << "the program went on";
    } catch (const ProcessEnd& end) {
        EXPECT_EQ(end.status, 1);
    }
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

} // namespace
