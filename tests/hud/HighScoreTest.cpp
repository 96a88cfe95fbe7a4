// The stored table inside the archive, the ranking of a final score, the
// name-entry screen and the table screen.
#include "hud/ModHighScore.h"

#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "hud/ScreenFixture.h"
#include "platform/Direct_Input.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "shell/Form1.h"
#include "support/ScratchFolder.h"
#include "world/ModPlayer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using fixtures::ReadFile;
using fixtures::WriteFile;

// Checks the high score table as bytes in an archive, as a ranking in memory, and on the screens
// driven by scripted input. Record and FullTable make the stored form: 18 bytes per entry, with
// ten name bytes padded with spaces, then score and level, low byte first. ArchiveTest builds an
// archive around those bytes for LoadHighScores and SaveHighScores. ScoreScreenTest points the
// save path at a missing folder, runs a screen to its end and reads the traced frames back. The
// tests share globals such as highScores, highScoreArchive and score, so they set up the values
// they rely on first.
std::vector<uint8_t> Record(const std::string& name, int32_t score, int32_t level) {
    std::vector<uint8_t> r(name.begin(), name.end());
    r.resize(10, ' ');
    for (int32_t v : {score, level})
        for (int k = 0; k < 4; ++k)
            r.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return r;
}

// A temporary archive: "first.bin", then "hs.dat" with the given bytes, then
// "last.bin", built with the archive class itself.
class ArchiveTest : public ::testing::Test {
  protected:
    ScratchFolder scratch{"hs"};
    fs::path dir;
    fs::path archive;

    void SetUp() override {
        dir = scratch.path();
        archive = dir / "data.lib";
        // The load and save functions take their path from this global, so it must be set before
        // either is called.
        highScoreArchive = archive.string();
    }
    // Runs before the members are destroyed, so the folder and the archive are writable again by
    // the time scratch goes, even after the read-only test.
    void TearDown() override {
        highScoreArchive.clear();
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(archive)) fs::permissions(archive, fs::perms::owner_all);
    }

    // A null table leaves hs.dat out. Otherwise the entry has a neighbour on each side, so a write
    // that strays past either end changes bytes the tests compare. A failed ASSERT here returns
    // from Build only.
    void Build(const std::vector<uint8_t>* table) {
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive.string()));
        WriteFile(dir / "first.bin", {1, 2, 3, 4, 5});
        ASSERT_TRUE(lib.AddFile((dir / "first.bin").string()));
        if (table) {
            WriteFile(dir / "hs.dat", *table);
            ASSERT_TRUE(lib.AddFile((dir / "hs.dat").string()));
        }
        WriteFile(dir / "last.bin", {9, 8, 7, 6, 5, 4, 3});
        ASSERT_TRUE(lib.AddFile((dir / "last.bin").string()));
    }

    // Offset of the hs.dat bytes in the archive file.
    size_t TableOffset() {
        LibFile lib;
        lib.Openlib(archive.string());
        // filestart counts from 1, while the offsets into the bytes read from the file count from
        // 0.
        return size_t(lib.filestart(lib.filenumber("hs.dat")) - 1);
    }
};

std::vector<uint8_t> FullTable() {
    std::vector<uint8_t> t;
    // Scores fall from 1000 to 100 and levels from 10 to 1, so each record differs from the others
    // and one read from the wrong place shows up.
    for (int i = 0; i < 10; ++i) {
        auto r = Record("PLAYER" + std::to_string(i), 1000 - 100 * i, 10 - i);
        t.insert(t.end(), r.begin(), r.end());
    }
    return t;
}

} // namespace

TEST_F(ArchiveTest, LoadsTheTableAndSavesItInPlaceLittleEndian) {
    const auto table = FullTable();
    Build(&table);
    LoadHighScores();
    EXPECT_EQ(highScores[0].name, "PLAYER0   ");
    EXPECT_EQ(highScores[0].score, 1000);
    EXPECT_EQ(highScores[9].name, "PLAYER9   ");
    EXPECT_EQ(highScores[9].score, 100);
    EXPECT_EQ(highScores[9].level, 1);

    const auto before = ReadFile(archive);
    highScores[3] = {"ABC", 1000, 7}; // a short name is stored padded
    // The negative score checks the sign, and the level has four different bytes, so a wrong byte
    // order cannot go unnoticed: it is stored as 04 03 02 01.
    highScores[5] = {"XY", -2, 0x01020304};
    ASSERT_TRUE(SaveHighScores());

    const auto after = ReadFile(archive);
    ASSERT_EQ(after.size(), before.size());
    const size_t at = TableOffset();
    // The expected file is the old one with only records 3 and 5 replaced, at 54 and 90 bytes into
    // the table.
    std::vector<uint8_t> expected = before;
    const auto r3 = Record("ABC", 1000, 7);
    const auto r5 = Record("XY", -2, 0x01020304);
    std::copy(r3.begin(), r3.end(), expected.begin() + long(at + 18 * 3));
    std::copy(r5.begin(), r5.end(), expected.begin() + long(at + 18 * 5));
    EXPECT_EQ(after, expected); // the rest of the archive is byte for byte the same
    // Checks the byte order without relying on Record. Record 3 starts at 54 and its score follows
    // the ten name bytes, at 64 to 67; 1000 is 0x3E8, stored as E8 03 00 00.
    EXPECT_EQ(
        std::vector<uint8_t>(after.begin() + long(at + 54 + 10), after.begin() + long(at + 68)),
        (std::vector<uint8_t>{0xE8, 0x03, 0x00, 0x00}));

    // Loading again replaces the values set above, so what follows comes from the file: the short
    // name now has its padding.
    LoadHighScores();
    EXPECT_EQ(highScores[3].name, "ABC       ");
    EXPECT_EQ(highScores[3].score, 1000);
    EXPECT_EQ(highScores[5].score, -2);
    EXPECT_EQ(highScores[5].level, 0x01020304);
    EXPECT_EQ(highScores[4].name, "PLAYER4   ");
}

TEST_F(ArchiveTest, AShortEntryIsReadAndWrittenOnlyAsFarAsItsSize) {
    // Two whole records and four bytes of the third.
    auto table = FullTable();
    // 40 is 2 * 18 + 4, so the third record breaks off inside its name.
    table.resize(40);
    Build(&table);
    LoadHighScores();
    EXPECT_EQ(highScores[1].name, "PLAYER1   ");
    EXPECT_EQ(highScores[1].score, 900);
    // Bytes the entry does not have read as zero: the name keeps PLAY and six zero bytes, and the
    // score is 0.
    EXPECT_EQ(highScores[2].name, std::string("PLAY") + std::string(6, '\0'));
    EXPECT_EQ(highScores[2].score, 0);
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(highScores[i].name, std::string(10, '\0')) << i;
        EXPECT_EQ(highScores[i].score, 0) << i;
    }

    const auto before = ReadFile(archive);
    // All ten entries are changed, so saving more than the 40 bytes would overwrite last.bin or
    // lengthen the file.
    for (HighScore& h : highScores)
        h = {"ZZZZZZZZZZ", 77, 77};
    SaveHighScores();
    const auto after = ReadFile(archive);
    ASSERT_EQ(after.size(), before.size());
    const size_t at = TableOffset();
    for (size_t k = 0; k < after.size(); ++k)
        if (k < at || k >= at + 40) {
            ASSERT_EQ(after[k], before[k]) << "byte " << k;
        }
    // Shows that the save did write; without this, a save that did nothing would pass the loop
    // above.
    EXPECT_EQ(after[at], 'Z');
}

TEST_F(ArchiveTest, WithoutAnEntryTheTableStartsClearedAndIsNeverSaved) {
    Build(nullptr);
    LoadHighScores();
    for (const HighScore& h : highScores) {
        EXPECT_EQ(h.name, std::string(10, '\0'));
        EXPECT_EQ(h.score, 0);
        EXPECT_EQ(h.level, 0);
    }
    // Taken after the load and before the save, so the comparison below covers the save alone.
    const auto before = ReadFile(archive);
    highScores[0] = {"NEW", 50, 2};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveHighScores());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(archive), before);
    // Exactly one line is reported for the failed save.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("could not be saved"), std::string::npos) << err;
    EXPECT_EQ(highScores[0].score, 50); // kept in memory for the rest of the run
}

TEST_F(ArchiveTest, AReadOnlyArchiveKeepsTheScoresInMemory) {
    const auto table = FullTable();
    Build(&table);
    LoadHighScores();
    fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read);
    // The superuser can open a file for writing whatever its mode, and then the test would prove
    // nothing. Mode r+b does not truncate, so the probe leaves the content alone.
    if (std::FILE* f = std::fopen(archive.c_str(), "r+b")) {
        std::fclose(f);
        GTEST_SKIP() << "this user can write a read-only file";
    }
    const auto before = ReadFile(archive);
    highScores[0] = {"NEW", 5000, 3};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveHighScores());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(ReadFile(archive), before);
    EXPECT_EQ(highScores[0].score, 5000);
}

TEST_F(ArchiveTest, AnArchiveThatIsNotValidEndsTheProcess) {
    // The file exists but is no archive. Unlike a missing entry, where saving returns false, this
    // ends the process.
    WriteFile(archive, {'N', 'o', 't', 'A', 'L', 'i', 'b', 0, 1, 0, 0, 0, 0});
    testing::internal::CaptureStderr();
    // The end of the process arrives here as a ProcessEnd exception, so the test can go on and try
    // the save as well.
    EXPECT_THROW(LoadHighScores(), ProcessEnd);
    EXPECT_THROW(SaveHighScores(), ProcessEnd);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

TEST(HighScoreRank, StrictlyGreaterThanTheEntryItTakes) {
    for (int i = 0; i < 10; ++i)
        highScores[i] = {"X", 100 - 10 * i, 1}; // 100, 90, .. 10
    // A tie ranks below the entry it equals: 100 gets rank 1, not 0. 11 beats only the last entry,
    // 10, and takes rank 9, while 10 itself does not rank and gives -1.
    const struct {
        int32_t score;
        int32_t rank;
    } cases[] = {{101, 0}, {100, 1}, {95, 1}, {11, 9}, {10, -1}, {0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(HighScoreRank(c.score), c.rank) << c.score;
    for (HighScore& h : highScores)
        h = {std::string(10, '\0'), 0, 0};
    EXPECT_EQ(HighScoreRank(0), -1); // 0 never enters a table of zeros
    EXPECT_EQ(HighScoreRank(5), 0);
}

namespace {

// The screens save into an archive that does not exist (no "hs.dat", so
// nothing is written anywhere).
class ScoreScreenTest : public ScreenTest {
  protected:
    ScratchFolder scratch{"hs-screen"};
    void SetUp() override {
        ScreenTest::SetUp();
        highScoreArchive = scratch / "no-such-folder/data.lib";
        // Names are exactly ten characters, scores run from 100 down to 10 and levels from 1 to
        // 10.
        for (int i = 0; i < 10; ++i)
            highScores[i] = {"OLD" + std::to_string(i) + "      ", 100 - 10 * i, i + 1};
        // Saving to the missing archive writes to stderr, which is kept out of the test output.
        testing::internal::CaptureStderr();
    }
    // The capture has to be ended here, because GoogleTest allows only one capture of stderr at a
    // time and the next SetUp starts another.
    void TearDown() override {
        (void)testing::internal::GetCapturedStderr();
        highScoreArchive.clear();
        ScreenTest::TearDown();
    }

    // The time of each traced frame of one scene, in milliseconds and in the order presented.
    static std::vector<uint32_t> Times(const std::string& scene) {
        std::vector<uint32_t> t;
        for (const std::string& line : Lines(scene))
            t.push_back(uint32_t(std::stoul(Field(line, "t"))));
        return t;
    }
};

} // namespace

// In the first case shift goes down at frame 0 and is not let go, so the letters come out as
// capitals. The name is full after J, and K changes nothing.
TEST_F(ScoreScreenTest, NameEntryTypesUpToTenCharacters) {
    const struct {
        const char* what;
        std::string script;
        std::string name;
    } cases[] = {
        {"eleven letters, the eleventh ignored",
         "0 down lshift\n1 down a\n2 up a\n3 down b\n4 up b\n5 down c\n6 up c\n7 down d\n8 up d\n"
         "9 down e\n10 up e\n11 down f\n12 up f\n13 down g\n14 up g\n15 down h\n16 up h\n"
         "17 down i\n18 up i\n19 down j\n20 up j\n21 down k\n22 up k\n24 down enter\n",
         "ABCDEFGHIJ"},
        {"backspace takes the last letter",
         "1 down q\n2 up q\n3 down w\n4 up w\n5 down backspace\n"
         "6 up backspace\n7 down enter\n",
         "q         "},
        {"esc ends like enter and keeps the name", "1 down z\n2 up z\n3 down esc\n", "z         "},
        {"an empty name is ten spaces", "1 down enter\n", "          "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripts count frames from the start of a run, so each case begins again from frame 0.
        headless::Reset();
        headless::KeepTrace(true);
        headless::LoadScript(c.script);
        // An entry made in one case pushes others down, so the table is filled afresh for each.
        for (int i = 0; i < 10; ++i)
            highScores[i] = {"OLD", 100 - 10 * i, i + 1};
        score = 55;
        stage = 4;
        // The rank is passed in, while the score and the level stored with the name come from the
        // globals score and stage.
        EnterHighScoreName(5);
        EXPECT_EQ(highScores[5].name, c.name);
        EXPECT_EQ(highScores[5].score, 55);
        EXPECT_EQ(highScores[5].level, 4);
    }
}

// In the last case backspace is down from frame 10 to 52, which is 42 * 13 = 546 ms. It takes one
// letter when pressed and one more at 500 ms, so abc becomes a.
TEST_F(ScoreScreenTest, EveryKeyTypedIsKeptOnceAndHeldKeysRepeatAtTheirOwnPace) {
    // Frames are 13 ms apart: a 150 ms hold is about 12 frames.
    const struct {
        const char* what;
        std::string script;
        std::string name;
    } cases[] = {
        {"\"zed\" typed with 150 ms holds",
         "1 down z\n13 up z\n14 down e\n26 up e\n27 down d\n39 up d\n"
         "45 down enter\n",
         "zed       "},
        {"eight letters 60 ms apart, each let go before the next",
         "1 down a\n2 up a\n6 down b\n7 up b\n10 down c\n11 up c\n15 down d\n16 up d\n"
         "19 down e\n20 up e\n24 down f\n25 up f\n29 down g\n30 up g\n33 down h\n34 up h\n"
         "40 down enter\n",
         "abcdefgh  "},
        {"taps that go down and up between two frames, and overlapping keys",
         "3 down q\n3 up q\n3 down w\n3 up w\n5 down e\n6 down r\n7 up e\n8 up r\n"
         "9 down enter\n",
         "qwer      "},
        {"a letter held 0.7 s: once, then at 500 and 600 ms", "1 down a\n55 up a\n60 down enter\n",
         "aaa       "},
        {"backspace held takes letters at the same pace",
         "1 down a\n2 up a\n3 down b\n4 up b\n5 down c\n6 up c\n10 down backspace\n"
         "52 up backspace\n61 down enter\n",
         "a         "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        headless::KeepTrace(true);
        headless::LoadScript(c.script);
        EnterHighScoreName(0);
        EXPECT_EQ(highScores[0].name, c.name);
    }
}

TEST_F(ScoreScreenTest, TypingCostsNoWaitAndKeysFromTheGameTypeNothing) {
    // A key still held from the game, and one hit just before: neither types.
    headless::KeyDown(30);
    headless::KeyDown(31);
    headless::KeyUp(31);
    // The backspace at frame 3 meets an empty name and must do no harm; b is then the only letter
    // typed.
    headless::LoadScript("2 up a\n3 down backspace\n4 up backspace\n5 down b\n6 up b\n"
                         "8 down enter\n");
    EnterHighScoreName(0);
    EXPECT_EQ(highScores[0].name, "b         ");
    // Each frame's time is taken as it is presented: 13 ms apart, typing or not.
    const auto t = Times("entry");
    // Stops here on a wrong count, since the lines below read entry 5 and subtract neighbouring
    // times.
    ASSERT_EQ(t.size(), 9u);
    for (size_t k = 1; k < t.size(); ++k)
        EXPECT_EQ(t[k] - t[k - 1], 13u) << k;
    // The entry line shows the name typed so far.
    EXPECT_EQ(Field(Lines("entry")[5], "name"), "b");
}

TEST_F(ScoreScreenTest, InsertionMovesTheLowerEntriesDown) {
    headless::LoadScript("1 down enter\n2 up enter\n");
    score = 1000;
    // Each old entry moves one place down: 100 goes to index 1, 20 to index 9, and the old last
    // score, 10, drops out.
    EnterHighScoreName(0);
    EXPECT_EQ(highScores[0].score, 1000);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(highScores[i].score, 100 - 10 * (i - 1)) << i;

    // There is no reset between the two entries, so the frame count goes on and the key press must
    // be placed relative to it.
    headless::LoadScript(std::to_string(headless::FrameCount() + 1) + " down enter\n");
    score = 25;
    EnterHighScoreName(9); // replaces the old last entry and moves nothing
    EXPECT_EQ(highScores[9].score, 25);
    EXPECT_EQ(highScores[8].score, 30);
}

TEST_F(ScoreScreenTest, TheTableScrollsInHoldsAndScrollsOut) {
    // -1 means that no row is highlighted.
    ShowHighScores(-1);
    std::vector<int> tops;
    for (const std::string& line : Lines("table"))
        tops.push_back(std::stoi(Field(line, "top")));
    ASSERT_FALSE(tops.empty());
    EXPECT_EQ(tops.front(), 500);
    EXPECT_EQ(tops.back(), -400);
    const auto in =
        std::count_if(tops.begin(), tops.end(), [](int t) { return t >= 50 && t != 50; });
    const auto held = std::count(tops.begin(), tops.end(), 50);
    const auto out = std::count_if(tops.begin(), tops.end(), [](int t) { return t < 50; });
    // The tops above 50 are 500 to 52 in steps of 2, which makes 225 frames; the first frame at 50
    // is the 226th.
    EXPECT_EQ(in + 1, 226);                          // 500, 498, .. 50
    // From 48 down to -400 in steps of 2 is (48 + 400) / 2 + 1 = 225 frames.
    EXPECT_EQ(out, 225);                             // 48 .. -400
    // One of the frames at 50 belongs to the scroll in, so it is taken off. 5000 ms at 13 ms a
    // frame is about 385, give or take two for where the hold starts and ends.
    EXPECT_NEAR(double(held - 1), 5000.0 / 13, 2.0); // the hold frames after the last scroll-in one
}

TEST_F(ScoreScreenTest, TheNewRowIsHighlighted) {
    for (int highlight : {3, -1}) {
        SCOPED_TRACE(highlight);
        headless::Reset();
        headless::KeepTrace(true);
        // A click during the hold leaves the table at rest on the last frame.
        headless::LoadScript("300 down left\n300 up left\n");
        // Frame 300 falls inside the hold, since the scroll in takes 226 frames, so the cells
        // below are read with the table at its resting place.
        ShowHighScores(highlight);
        EXPECT_EQ(Field(Lines("table").back(), "top"), "50");
        EXPECT_EQ(Cell(56, 50), Ink1); // the heading is always style 1
        for (int i = 0; i < 10; ++i) {
            // Rows are 32 pixels apart, the first 42 below the heading at 50; row 3, the
            // highlighted one, is at 188.
            const int y = 92 + 32 * i;
            const uint16_t ink = i == highlight ? Ink1 : Ink0;
            EXPECT_EQ(Cell(56, y), ink) << i;  // name
            EXPECT_EQ(Cell(296, y), ink) << i; // score
            EXPECT_EQ(Cell(480, y), ink) << i; // level
        }
    }
}

TEST_F(ScoreScreenTest, AButtonHeldFromTheGameSkipsNothingUntilPressedAgain) {
    // The whole screen is 226 frames in, about 385 held and 225 out.
    const struct {
        const char* what;
        std::string script;
        int frames; // presented in all
    } cases[] = {
        {"held, let go during the scroll in", "100 up left\n", 836},
        {"held, let go, then a fresh press", "100 up left\n150 down left\n151 up left\n", 150},
        {"held, let go and pressed again in one frame", "100 up left\n101 down left\n101 up left\n",
         101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        headless::KeepTrace(true);
        // The button goes down before the screen starts, as if still held from the game. The
        // script only lets it go.
        headless::MouseButton(0, true);
        headless::LoadScript(c.script);
        ShowHighScores(-1);
        // A full run is 226 + 385 + 225 = 836 frames, with some play because the hold is timed. A
        // run cut short by a press must end on exactly that frame.
        EXPECT_NEAR(headless::FrameCount(), c.frames, c.frames > 800 ? 2 : 0);
        // Bit 0x80 is set while the button is down.
        EXPECT_EQ(mouseButtons[0] & 0x80, 0); // returned only once the button was up
    }
}

TEST_F(ScoreScreenTest, TheEndOfGameCheck) {
    // The game was abandoned: nothing is shown, even for a top score.
    score = 5000;
    gameAbandoned = true;
    CheckHighScore();
    // No frame was presented, so neither the entry screen nor the table ran, although 5000 would
    // have ranked first.
    EXPECT_EQ(headless::FrameCount(), 0);
    EXPECT_EQ(highScores[0].score, 100);

    // A score that does not rank goes straight to the table.
    gameAbandoned = false;
    // Equal to the last entry, and a tie does not rank, so the name entry is passed over.
    score = 10;
    CheckHighScore();
    EXPECT_TRUE(Lines("entry").empty());
    EXPECT_FALSE(Lines("table").empty());
    EXPECT_EQ(highScores[9].score, 10);
    // The score alone could not show a replacement, as the old and new values are both 10; the
    // name does.
    EXPECT_EQ(highScores[9].name, "OLD9      ");
}
