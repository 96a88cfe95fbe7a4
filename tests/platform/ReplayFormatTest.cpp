// The replay file and its range coder: what is written reads back the same,
// and whatever else is given to the reader is refused with a reason.
#include "platform/host/replay_coder.h"
#include "platform/host/replay_format.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace {

using replay::Decode;
using replay::Encode;
using replay::File;

// Every kind of value the recorder codes, mixed as a game mixes them: bits
// that nearly never change and bits at even odds, numbers of every length,
// signed extremes and raw bits.
TEST(ReplayCoderTest, WhatIsCodedDecodesTheSameInOrder) {
    // One coded value: kind picks the coding call, and model picks which of three models of that
    // kind adapts to it. Signed values are kept as their bit pattern in value, so one comparison
    // serves all kinds.
    struct Step {
        int kind; // 0 bit, 1 number, 2 signed, 3 direct, 4 byte tree
        uint32_t value;
        int model;
    };
    // A fixed seed gives the same steps on every run, so a failing step number can be looked up
    // again.
    std::mt19937 random(15);
    std::vector<Step> steps;
    // Values on both sides of the points where a number grows by a bit or a byte, plus zero and
    // the largest.
    const uint32_t edges[] = {0, 1, 2, 3, 7, 8, 255, 256, 257, 65535, 65536, 1u << 31, UINT32_MAX};
    for (uint32_t v : edges)
        steps.push_back({1, v, 0});
    for (int32_t v : {0, -1, 1, INT32_MIN, INT32_MAX, -300, 300})
        steps.push_back({2, uint32_t(v), 1});
    for (int i = 0; i < 20000; ++i) {
        const int kind = int(random() % 5);
        uint32_t value = random();
        // Each third step uses even odds, the others set the bit once in a hundred. The models are
        // picked at random, so each one meets both kinds and has to keep adapting.
        if (kind == 0) value = random() % 100 < (i % 3 == 0 ? 50 : 1); // skewed and even bits
        // A shift of 0 to 31 spreads the lengths. Unshifted, half of the numbers would use the
        // full 32 bits and short ones would hardly occur.
        if (kind == 1) value >>= random() % 32;
        if (kind == 4) value &= 0xFF;
        steps.push_back({kind, value, int(random() % 3)});
    }
    // Runs code over the steps in order with models made anew on each call. Encoder and decoder
    // must start from equal models and update them with the same values in the same order; a
    // single step skipped or swapped on one side would make everything after it decode wrongly.
    auto run = [&](auto&& code) {
        replay::BitModel bits[3];
        replay::NumberModel numbers[3];
        replay::TreeModel<8> trees[3];
        for (const Step& s : steps)
            code(s, bits[s.model], numbers[s.model], trees[s.model]);
    };
    replay::Encoder e;
    run([&](const Step& s, replay::BitModel& b, replay::NumberModel& n, replay::TreeModel<8>& t) {
        switch (s.kind) {
        case 0:
            e.Bit(b, s.value != 0);
            break;
        case 1:
            n.Put(e, s.value);
            break;
        case 2:
            // Numbers are coded unsigned, so a signed value is folded first and the decoding pass
            // unfolds it. INT32_MIN and INT32_MAX among the steps check that folding loses nothing
            // at either end.
            n.Put(e, replay::Folded(int32_t(s.value)));
            break;
        case 3:
            e.Direct(s.value, 32);
            break;
        default:
            t.Put(e, s.value);
        }
    });
    // The coder still holds pending bytes until Finish, so out may be handed to the decoder only
    // after it.
    e.Finish();
    replay::Decoder d;
    d.Start(e.out.data(), e.out.size());
    size_t at = 0;
    run([&](const Step& s, replay::BitModel& b, replay::NumberModel& n, replay::TreeModel<8>& t) {
        uint32_t got = 0;
        switch (s.kind) {
        case 0:
            got = d.Bit(b);
            break;
        case 1:
            got = n.Get(d);
            break;
        case 2:
            got = uint32_t(replay::Unfolded(n.Get(d)));
            break;
        case 3:
            got = d.Direct(32);
            break;
        default:
            got = t.Get(d);
        }
        ASSERT_EQ(got, s.value) << "step " << at << " of kind " << s.kind;
        ++at;
    });
    // Decoding must not need more bytes than were written, even though reading zeros past the end
    // could have given the right values.
    EXPECT_EQ(d.overrun, 0u);
}

// A bit that never changes costs next to nothing: what keeps a game's
// replay small, since most of its reads see nothing new.
TEST(ReplayCoderTest, AReadThatNeverChangesCostsAlmostNothing) {
    replay::Encoder e;
    replay::BitModel same;
    for (int i = 0; i < 100000; ++i)
        e.Bit(same, false);
    e.Finish();
    // 40 bytes are 320 bits for 100000 coded ones, about 0.003 bit each, with the bytes of Finish
    // included.
    EXPECT_LT(e.out.size(), 40u);
}

// Past the end of its bytes the decoder reads zeros and says how many.
TEST(ReplayCoderTest, DecodingPastTheEndIsCountedNeverARead) {
    const uint8_t few[3] = {0, 0x9C, 0xFF};
    replay::Decoder d;
    d.Start(few, sizeof few);
    replay::NumberModel n;
    // Three bytes cannot hold a thousand numbers, so the decoder has to run dry on the way and
    // still return from every call.
    for (int i = 0; i < 1000; ++i)
        n.Get(d);
    EXPECT_GT(d.overrun, 0u);
}

// Builds a file whose fields are mostly unlike their defaults and unlike each other, so a lost or
// swapped field shows. It includes the awkward values: negative indexes, the lowest stick
// position, an empty key list, and only one of the two focus flags set. header.reads is
// deliberately not the size of reads, which holds coded bytes and not a count of reads.
File SampleFile() {
    File f;
    f.header.gameVersion = "0.1.0";
    f.header.assetsChecksum = 0x0123456789ABCDEFull;
    f.header.startedAt = 1700000000;
    f.header.score = 125;
    f.header.stage = 3;
    f.header.frames = 4321;
    f.header.ending = replay::Ending::Abandoned;
    f.header.reads = 99999;
    f.start.fullScreen = true;
    f.start.windowEverHadFocus = true;
    f.start.padsUnplugged = 2;
    // The product is cut to a byte, so the pattern wraps: entry 37 is 259 - 256 = 3.
    for (int i = 0; i < replay::HighScoreBytes; ++i)
        f.start.highScores[i] = uint8_t(i * 7);
    f.start.leftKeys = {0xCB, 30};
    f.start.pauseKeys = {};
    f.start.waveTauntOrder = {3, 1, 2, 0};
    f.start.waveTauntIndex = 2;
    f.start.gloatIndex = -1;
    f.start.keysDown[7] = 0x81;
    f.start.mouseButtons = 1;
    f.start.padAttached = true;
    f.start.padButtons = 0x1234;
    f.start.padStick = -32768;
    f.start.fpsFrames = 5;
    f.reads = {0, 1, 2, 3, 250, 251};
    return f;
}

TEST(ReplayFileTest, AFileReadsBackAsItWasWritten) {
    const File f = SampleFile();
    const std::vector<uint8_t> bytes = Encode(f);
    EXPECT_EQ(std::memcmp(bytes.data(), "ZVRP", 4), 0);
    File g;
    std::string why;
    ASSERT_TRUE(Decode(bytes.data(), bytes.size(), g, why)) << why;
    EXPECT_EQ(g.header.gameVersion, "0.1.0");
    EXPECT_EQ(g.header.assetsChecksum, f.header.assetsChecksum);
    EXPECT_EQ(g.header.startedAt, 1700000000);
    EXPECT_EQ(g.header.score, 125);
    EXPECT_EQ(g.header.stage, 3);
    EXPECT_EQ(g.header.frames, 4321u);
    EXPECT_EQ(g.header.ending, replay::Ending::Abandoned);
    EXPECT_EQ(g.header.reads, 99999u);
    EXPECT_TRUE(g.start.fullScreen);
    // Left unset in the sample while its neighbour is set, so mixing up the two flags would show
    // here.
    EXPECT_FALSE(g.start.windowHadFocus);
    EXPECT_TRUE(g.start.windowEverHadFocus);
    EXPECT_EQ(g.start.padsUnplugged, 2u);
    EXPECT_EQ(std::memcmp(g.start.highScores, f.start.highScores, replay::HighScoreBytes), 0);
    EXPECT_EQ(g.start.leftKeys, f.start.leftKeys);
    EXPECT_TRUE(g.start.pauseKeys.empty());
    EXPECT_EQ(g.start.waveTauntOrder, f.start.waveTauntOrder);
    EXPECT_EQ(g.start.waveTauntIndex, 2);
    EXPECT_EQ(g.start.gloatIndex, -1);
    EXPECT_EQ(g.start.keysDown[7], 0x81);
    EXPECT_EQ(g.start.mouseButtons, 1);
    EXPECT_TRUE(g.start.padAttached);
    EXPECT_EQ(g.start.padButtons, 0x1234);
    EXPECT_EQ(g.start.padStick, -32768);
    EXPECT_EQ(g.start.fpsFrames, 5);
    EXPECT_EQ(g.reads, f.reads);
    EXPECT_EQ(g.header.format, replay::FormatVersion);

    // A replay of an older format reads back as that format, and is written
    // back the same.
    File old = f;
    old.header.format = 1;
    // g still holds the first file when this is decoded into it, so Decode has to replace what was
    // there. Comparing the encoded bytes afterwards also covers the fields that are not checked
    // one by one.
    const std::vector<uint8_t> oldBytes = Encode(old);
    ASSERT_TRUE(Decode(oldBytes.data(), oldBytes.size(), g, why)) << why;
    EXPECT_EQ(g.header.format, 1);
    EXPECT_EQ(Encode(g), oldBytes);
}

// Damaged, foreign and newer files are refused with a reason, never read.
TEST(ReplayFileTest, DamagedForeignAndNewerFilesAreRefused) {
    const std::vector<uint8_t> good = Encode(SampleFile());
    // Recomputes the checksum of an altered file. The last four bytes hold the CRC of everything
    // before them, lowest byte first, so the byte at size - 4 gets crc & 0xFF.
    auto withCrc = [](std::vector<uint8_t> b) {
        const uint32_t crc = replay::Crc32(b.data(), b.size() - 4);
        for (int i = 0; i < 4; ++i)
            b[b.size() - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
        return b;
    };
    // Copies the good file with one byte replaced. With fixCrc the checksum matches again, so the
    // refusal has to come from the check of the field itself; without it the stale checksum is
    // what must be noticed.
    auto changed = [&](size_t at, uint8_t value, bool fixCrc) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return fixCrc ? withCrc(b) : b;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The game's version is the list at offset 10: a length past what is there.
    std::vector<uint8_t> tooLongAList = changed(10, 200, true);
    // why is a part of the expected reason, so each case must fail for its own cause and not just
    // fail. The shortened and lengthened files end in a wrong checksum too, yet the length is the
    // reason expected: it has to be judged before the checksum.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {"nothing", {}, "not a replay"},
        {"another file", std::vector<uint8_t>(good.size(), 'x'), "not a replay"},
        {"a newer format", changed(4, uint8_t(replay::FormatVersion + 1), true),
         "newer than this game reads"},
        {"format 0", changed(4, 0, true), "format is 0"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 5), "cut short"},
        {"a byte more", longer, "past its end"},
        {"a byte changed", changed(good.size() / 2, uint8_t(~good[good.size() / 2]), false),
         "checksum"},
        {"a list too long for the file", tooLongAList, "do not add up"},
        {"an ending this game does not know",
         [&] {
             // The ending is the byte after the version, checksums, date and
             // final figures: 10 + 1 + 5 + 8 + 8 + 4 + 4 + 4.
             return changed(44, 7, true);
         }(),
         "do not add up"},
    };
    for (const Case& c : cases) {
        File f;
        std::string why;
        EXPECT_FALSE(Decode(c.bytes.data(), c.bytes.size(), f, why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
}

TEST(ReplayFileTest, OnlyARegularFileIsRead) {
    const ScratchFolder scratch("replay-files");
    const std::string dir = scratch.path() + "/";
    const std::vector<uint8_t> good = Encode(SampleFile());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before it is read.
    std::ofstream(dir + "good.zvr", std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does here, so a reader that opened the path without care would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((dir + "fifo.zvr").c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* why; // nullptr: read
    } cases[] = {
        {dir + "good.zvr", nullptr},
        {dir + "missing.zvr", "cannot be read"},
        {dir, "not a regular file"},
        {dir + "fifo.zvr", "not a regular file"},
    };
    for (const Case& c : cases) {
        File f;
        std::string why;
        const bool read = replay::ReadFile(c.path, f, why);
        EXPECT_EQ(read, c.why == nullptr) << c.path << ": " << why;
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
        }
    }
}

} // namespace
