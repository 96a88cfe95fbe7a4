// Replays of whole games of the built-in player and of scripts, recorded and
// played back in this process under the headless host: a replay plays its
// game exactly again, whatever the games before it left behind, never writes
// the table, departs loudly when the game no longer does what it did, and
// its viewer's keys pause, speed up and end it.
#include "platform/replay/replay.h"
#include "assets/LibFile.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/autopilot/autopilot.h"
#include "platform/host/headless/clock.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "platform/host/host.h"
#include "shell/GameLoop.h"
#include "shell/ReplayGame.h"
#include "shell/StartedGame.h"
#include "support/ScratchFolder.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModSmoke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A trace line without its frame number and clock: what a replay must show
// again frame for frame (its own run numbers frames from 1, and its t= is
// the clock the game read).
std::string Shown(const std::string& line) {
    const size_t scene = line.find(" scene=");
    return scene == std::string::npos ? line : line.substr(scene);
}

std::vector<std::string> ShownSince(size_t from) {
    const std::vector<std::string>& lines = headless::TraceLines();
    std::vector<std::string> shown;
    for (size_t i = from; i < lines.size(); ++i)
        shown.push_back(Shown(lines[i]));
    return shown;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ReplayTest : public testing::Test {
  protected:
    ScratchFolder scratch{"replay-game"};
    std::string dir = scratch.path() + "/";

    void SetUp() override {
        if (!fs::exists(ZORVANE_BUILD_DIR "/data.lib"))
            GTEST_SKIP() << "no data.lib in the build folder";
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    }
    void TearDown() override {
        Stop();
        unsetenv("SOURCE_DATE_EPOCH");
    }

    // The program's start-up, over a table of low scores kept in an archive
    // of the test's own (scores 100 down to 10: most games of the built-in
    // player go into it).
    void Start(int32_t daytime) {
        Stop();
        headless::Reset();
        headless::SetDaytime(daytime);
        MakeScoreArchive();
        highScoreArchive = dir + "scores.lib";
        StartGameWithoutIntro();
        headless::KeepTrace(true);
        started = true;
    }
    void Stop() {
        if (!started) return;
        autopilot::Enable(false);
        StopGameWithoutIntro();
        headless::Reset();
        highScoreArchive.clear();
        started = false;
    }
    void MakeScoreArchive() {
        fs::remove(dir + "scores.lib");
        std::vector<uint8_t> table;
        for (int i = 0; i < HighScoreCount; ++i) {
            const std::string name = "LOW       ";
            table.insert(table.end(), name.begin(), name.end());
            for (int32_t v : {100 - 10 * i, 1})
                for (int b = 0; b < 4; ++b)
                    table.push_back(uint8_t(v >> (8 * b)));
        }
        WriteBytes(dir + "hs.dat", table);
        LibFile lib;
        lib.Openlib(dir + "scores.lib");
        ASSERT_TRUE(lib.AddFile(dir + "hs.dat"));
    }

    // Plays the replay at `path` from a fresh start-up; the run's status.
    int PlayBack(const std::string& path, bool paced, bool verify) {
        Start(0);
        replay::PlayBack(path, paced, verify);
        PrepareReplays();
        return PlayReplay();
    }
    // As the program does: a replay ended by its viewer ends as a window closed.
    static int PlayReplay() {
        try {
            return PlayReplayGame();
        } catch (const WindowClosed&) {
            return EndRecordedGame(replay::Ending::Closed);
        }
    }

    bool started = false;
};

// The built-in player's games at several times of day, the first of a run
// and the third: recorded, each changes nothing of its game, and its replay
// alone shows the same frames and ends as recorded.
TEST_F(ReplayTest, EveryGameOfTheBuiltInPlayerPlaysAgainExactly) {
    struct Case {
        int32_t daytime;
        int game; // of the run
    } cases[] = {{0, 1}, {20000, 1}, {43200, 1}, {43200, 3}, {70000, 3}};
    for (const Case& c : cases) {
        const std::string path = dir + "game.zvr";
        std::vector<std::string> plain, recorded;
        for (bool record : {false, true}) {
            Start(c.daytime);
            autopilot::Enable(true);
            for (int g = 1; g < c.game; ++g)
                PlayGame();
            if (record) {
                replay::RecordFirstGame(path);
                PrepareReplays();
            }
            const size_t from = headless::TraceLines().size();
            PlayGame();
            (record ? recorded : plain) = ShownSince(from);
        }
        ASSERT_EQ(recorded, plain) << "recording changed game " << c.game << " at " << c.daytime;
        ASSERT_EQ(PlayBack(path, false, true), 0) << "game " << c.game << " at " << c.daytime;
        EXPECT_EQ(ShownSince(0), recorded) << "game " << c.game << " at " << c.daytime;
    }
}

// The replay of a game that went into the table shows its name entry, yet
// leaves the table as it was; the picture shown carries the mark, the game's
// own picture (which the checkpoints take) does not.
TEST_F(ReplayTest, AReplayNeverWritesTheTableAndShowsItsMark) {
    const std::string path = dir + "entry.zvr";
    Start(43200);
    autopilot::Enable(true);
    replay::RecordFirstGame(path);
    PrepareReplays();
    headless::KeepFrames(true);
    PlayGame();
    const std::vector<uint16_t> recordedLast = headless::LastFrame();
    bool entered = false;
    for (const std::string& line : headless::TraceLines())
        entered = entered || line.find("scene=entry") != std::string::npos;
    ASSERT_TRUE(entered) << "the built-in player's game no longer goes into the table";

    Start(0);
    const std::vector<uint8_t> table = ReadBytes(dir + "scores.lib");
    replay::PlayBack(path, false, true);
    PrepareReplays();
    headless::KeepFrames(true);
    ASSERT_EQ(PlayReplayGame(), 0);
    EXPECT_EQ(ReadBytes(dir + "scores.lib"), table);

    // The last frames differ only inside the mark, which is red.
    const std::vector<uint16_t>& shown = headless::LastFrame();
    ASSERT_EQ(shown.size(), recordedLast.size());
    int red = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const size_t at = size_t(y) * 640 + size_t(x);
            if (shown[at] == recordedLast[at]) continue;
            ASSERT_TRUE(x >= 14 && x < 14 + 72 && y >= 34 && y < 34 + 15) << x << "," << y;
            red += shown[at] == 0xF800;
        }
    EXPECT_GT(red, 100);
}

// A replay whose game no longer does what it did says so, naming the first
// frame whose picture differs from the one recorded, and the run fails. The
// first frame of every scene is checked: here the table comes where the name
// entry was, and is named at once. A replay of format 1, which checks only
// every 60 frames, names a frame within 60 of it.
TEST_F(ReplayTest, AGameThatDepartsFromItsRecordIsNamedAtItsFrame) {
    const struct {
        uint16_t format;
        long within; // frames after the first differing one
    } cases[] = {{replay::FormatVersion, 1}, {1, 60}};
    for (const auto& c : cases) {
        const std::string path = dir + "entry.zvr";
        Start(43200);
        autopilot::Enable(true);
        replay::RecordFirstGame(path);
        replay::RecordInFormat(c.format);
        PrepareReplays();
        PlayGame();
        replay::RecordInFormat(replay::FormatVersion);
        const std::vector<std::string> recorded = ShownSince(0);

        // The same reads over a table the game's score no longer goes into,
        // its best score (which the HUD shows) as it was: the name entry is
        // skipped, and from there on everything differs.
        replay::File file;
        std::string why;
        ASSERT_TRUE(replay::ReadFile(path, file, why)) << why;
        ASSERT_EQ(file.header.format, c.format);
        for (int i = 1; i < HighScoreCount; ++i)
            file.start.highScores[HighScoreRecordSize * i + 10] = 100;
        WriteBytes(path, replay::Encode(file));

        testing::internal::CaptureStderr();
        int status = 0;
        try {
            status = PlayBack(path, false, true);
        } catch (const ProcessEnd& end) {
            status = end.status;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        const std::vector<std::string> played = ShownSince(0);
        size_t firstDiffering = 0;
        while (firstDiffering < played.size() && firstDiffering < recorded.size() &&
               played[firstDiffering] == recorded[firstDiffering])
            ++firstDiffering;
        const size_t at = said.find("departs from its record at frame ");
        ASSERT_NE(at, std::string::npos) << said;
        const long named = std::stol(said.substr(at + 33));
        const long differs = long(firstDiffering) + 1;
        EXPECT_GE(named, differs) << "format " << c.format << ": " << said;
        EXPECT_LT(named, differs + c.within) << "format " << c.format << ": " << said;
    }
}

// The replays players keep in the first format, which checks its picture only
// every 60 frames, still play and verify, whatever they went through.
TEST_F(ReplayTest, AReplayOfTheFirstFormatStillPlaysAndVerifies) {
    const std::string path = dir + "first.zvr";
    Start(20000); // the taunt, the portal, play, the death, the name entry, the table
    autopilot::Enable(true);
    replay::RecordFirstGame(path);
    replay::RecordInFormat(1);
    PrepareReplays();
    PlayGame();
    replay::RecordInFormat(replay::FormatVersion);
    const std::vector<std::string> recorded = ShownSince(0);
    replay::File file;
    std::string why;
    ASSERT_TRUE(replay::ReadFile(path, file, why)) << why;
    ASSERT_EQ(file.header.format, 1);
    ASSERT_EQ(PlayBack(path, false, true), 0);
    EXPECT_EQ(ShownSince(0), recorded);
}

// Shown at its pace (in virtual time here), a replay takes as long as its
// game did; F runs it four times as fast, Space holds it (its frame shown
// again meanwhile) until Space again, Esc ends it there.
TEST_F(ReplayTest, TheViewersKeysPauseSpeedUpAndEndAReplay) {
    const std::string path = dir + "short.zvr";
    Start(43200);
    // Esc while the Vexan taunts: the taunt and the portal, 501 frames.
    headless::LoadScript("60 down esc\n62 up esc\n");
    replay::RecordFirstGame(path);
    PrepareReplays();
    PlayGame();
    const int32_t frames = headless::FrameCount();
    const uint32_t lasted = host::Milliseconds() - 1000000;
    ASSERT_EQ(frames, 501);

    struct Case {
        const char* keys; // a headless script: its frames count every frame shown
        bool verify;
        int status;
        int32_t fromFrames, toFrames; // shown by the replay's run
        double fromPace, toPace;      // of the time the game lasted
    } cases[] = {
        {"", true, 0, frames, frames, 0.97, 1.03},
        {"10 down f\n11 up f\n", true, 0, frames, frames, 0.2, 0.3},
        // Held from frame 100 to frame 200: the held frame is shown about 100
        // times more, 1/60 s apart.
        {"100 down space\n101 up space\n200 down space\n201 up space\n", true, 0, frames + 98,
         frames + 101, 1.1, 1.35},
        {"100 down esc\n101 up esc\n", false, 0, 100, 102, 0.1, 0.3},
        {"100 down esc\n101 up esc\n", true, 1, 100, 102, 0.1, 0.3},
    };
    for (const Case& c : cases) {
        Start(0);
        headless::LoadScript(c.keys);
        replay::PlayBack(path, true, c.verify);
        PrepareReplays();
        const uint32_t began = host::WallMilliseconds();
        testing::internal::CaptureStderr();
        EXPECT_EQ(PlayReplay(), c.status) << c.keys;
        testing::internal::GetCapturedStderr();
        const double pace = double(host::WallMilliseconds() - began) / lasted;
        EXPECT_GE(headless::FrameCount(), c.fromFrames) << c.keys;
        EXPECT_LE(headless::FrameCount(), c.toFrames) << c.keys;
        EXPECT_GE(pace, c.fromPace) << c.keys;
        EXPECT_LE(pace, c.toPace) << c.keys;
    }
}

// Every game goes into the folder under its date and score. Of the replays
// there the best 10 by score and the last 20 stay, and nothing else in the
// folder is touched; a folder that cannot be made costs one line on stderr,
// never the game.
TEST_F(ReplayTest, TheFolderKeepsTheBestTenAndTheLastTwenty) {
    const std::string folder = dir + "kept/replays";
    fs::create_directories(folder);
    // Thirty replays of January, the older the better.
    for (int i = 0; i < 30; ++i)
        std::ofstream(folder + "/202301" + (i < 9 ? "0" : "") + std::to_string(i + 1) + "-120000-" +
                      std::to_string((30 - i) * 10) + ".zvr")
            << "x";
    std::ofstream(folder + "/notes.txt") << "the player's own";
    std::ofstream(dir + "file") << "not a folder";

    struct Case {
        std::string folder;
        bool kept;
    } cases[] = {{folder, true}, {dir + "file/replays", false}};
    for (const Case& c : cases) {
        Start(43200);
        headless::LoadScript("60 down esc\n62 up esc\n"); // Esc in the taunt
        replay::RecordEveryGame(c.folder);
        PrepareReplays();
        testing::internal::CaptureStderr();
        ASSERT_NO_THROW(PlayGame());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(headless::FrameCount(), 501) << c.folder; // the game went on as ever
        if (!c.kept) {
            EXPECT_EQ(said.rfind("zorvane: cannot keep the replay in " + c.folder + ": ", 0), 0u)
                << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            continue;
        }
        EXPECT_EQ(said, "");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(c.folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // Days 1 to 10 are the best ten, days 12 to 30 and the new game the
        // last twenty: only day 11 goes.
        ASSERT_EQ(names.size(), 31u) << testing::PrintToString(names);
        for (int day = 1; day <= 30; ++day)
            EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                    [&](const std::string& n) {
                                        return n.rfind(std::string("202301") +
                                                           (day < 10 ? "0" : "") +
                                                           std::to_string(day) + "-",
                                                       0) == 0;
                                    }),
                      day == 11 ? 0 : 1)
                << day;
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "notes.txt"));
        // The game itself: begun at SOURCE_DATE_EPOCH (14 November 2023,
        // local time), scored 0.
        const std::string newest = names[names.size() - 2];
        EXPECT_TRUE(newest.rfind("2023111", 0) == 0 && newest.size() == 21 &&
                    newest.substr(15) == "-0.zvr")
            << newest;
    }
}

} // namespace
