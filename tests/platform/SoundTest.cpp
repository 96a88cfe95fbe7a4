// Sound playback over the headless audio device, in virtual time.
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/devices.h"
#include "platform/host/host.h"

#include <gtest/gtest.h>

namespace {

// 8000 Hz mono 8-bit: 8 bytes a millisecond; a 160-byte sound lasts 20 ms.
const host::WaveFormat Mono8{1, 1, 8000, 8000, 1, 8};

class SoundTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(InitDirectSound());
        shortSound = Load(160);
    }
    void TearDown() override { CloseDirectSound(); }
    // Loads a sound as the wave loader does: grow the table, then create its buffer.
    static SoundId Load(uint32_t bytes) {
        std::vector<uint8_t> samples(bytes, 128);
        ++lastSound;
        soundBuffers.resize(size_t(lastSound) + 1);
        soundBuffers[size_t(lastSound)] = CreateSoundBuffer(Mono8, samples.data(), bytes);
        return lastSound;
    }
    static void Wait(int ms) {
        for (int i = 0; i < ms; ++i)
            host::Idle();
    }
    static uint32_t Status(SoundId id) { return host::AudioBufferStatus(soundBuffers[size_t(id)]); }
    SoundId shortSound = -1;
};

TEST_F(SoundTest, OneShotPlaysForItsLengthThenStops) {
    PlaySound(shortSound, false);
    EXPECT_TRUE(SoundPlaying(shortSound));
    Wait(19);
    EXPECT_TRUE(SoundPlaying(shortSound));
    Wait(1);
    EXPECT_FALSE(SoundPlaying(shortSound));
    EXPECT_EQ(Status(shortSound), 0u);
}

TEST_F(SoundTest, PlayingAgainRestartsFromTheFirstSample) {
    PlaySound(shortSound, false);
    Wait(15);
    PlaySound(shortSound, false);
    Wait(15);
    EXPECT_TRUE(SoundPlaying(shortSound)); // 30 ms since the first start
    Wait(5);
    EXPECT_FALSE(SoundPlaying(shortSound));
}

TEST_F(SoundTest, LoopingIsNotPlayingOnceAndNeverEnds) {
    PlaySound(shortSound, true);
    Wait(1000);
    EXPECT_FALSE(SoundPlaying(shortSound));
    EXPECT_EQ(Status(shortSound), host::AudioStatusPlaying | host::AudioStatusLooping);
    // Loop, stop with rewind, play once: the whole sound once from its start.
    StopSound(shortSound, true);
    EXPECT_EQ(Status(shortSound), 0u);
    PlaySound(shortSound, false);
    Wait(19);
    EXPECT_TRUE(SoundPlaying(shortSound));
    Wait(1);
    EXPECT_FALSE(SoundPlaying(shortSound));
}

TEST_F(SoundTest, StopKeepsThePositionUnlessRewound) {
    PlaySound(shortSound, false);
    Wait(10);
    StopSound(shortSound, false);
    Wait(100);
    host::PlayAudioBuffer(soundBuffers[size_t(shortSound)], false); // resume where it stopped
    Wait(9);
    EXPECT_TRUE(SoundPlaying(shortSound));
    Wait(1);
    EXPECT_FALSE(SoundPlaying(shortSound));
}

TEST_F(SoundTest, IdsBeyondTheTableAreIgnored) {
    PlaySound(lastSound + 1, true);
    StopSound(lastSound + 1, true);
    EXPECT_FALSE(SoundPlaying(lastSound + 1));
    EXPECT_EQ(Status(shortSound), 0u);
}

TEST_F(SoundTest, RefusedFormatThrows) {
    const host::WaveFormat compressed{2, 1, 22050, 22050, 1, 8};
    uint8_t data[4] = {};
    EXPECT_THROW(CreateSoundBuffer(compressed, data, 4), PlatformError);
}

TEST_F(SoundTest, CloseReleasesEveryBuffer) {
    Load(100);
    EXPECT_EQ(headless::AudioBufferCount(), 3); // the format buffer and two sounds
    EXPECT_TRUE(CloseDirectSound());
    EXPECT_EQ(headless::AudioBufferCount(), 0);
    EXPECT_FALSE(headless::AudioOpen());
}

TEST(SoundOff, NoDeviceMeansFalseAndSilence) {
    headless::SetAudioAvailable(false);
    EXPECT_FALSE(InitDirectSound());
    EXPECT_FALSE(soundEnabled);
    uint8_t data[4] = {};
    EXPECT_EQ(CreateSoundBuffer(Mono8, data, 4), -1); // no buffer, no error: the game plays on
    PlaySound(0, false);
    EXPECT_FALSE(SoundPlaying(0));
    CloseDirectSound();
}

} // namespace
