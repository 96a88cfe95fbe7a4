// Two games in a row on a copy of the real archive: the first ranks and its
// name is typed, the second does not; the scores are then in the archive and nothing
// else of it has changed.
#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/ModMisc.h"
#include "shell/StartedGame.h"
#include "support/ScratchFolder.h"
#include "world/ModEnemys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using fixtures::ReadFile;
using fixtures::WriteFile;
std::string Field(std::string line, const std::string& key) {
    line.insert(0, " ");
    const std::string tag = " " + key + "=";
    const size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    const size_t from = at + tag.size();
    return line.substr(from, line.find(' ', from) - from);
}
int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}

class AttractScenario : public testing::Test {
  protected:
    ScratchFolder scratch{"attract"};
    fs::path dir = scratch.path(), archive;
    std::vector<uint8_t> start; // the copy with its table cleared

    void SetUp() override {
        const fs::path built = fs::path(ZORVANE_BUILD_DIR) / "data.lib";
        if (!fs::exists(built)) GTEST_SKIP() << "no built data.lib";
        archive = dir / "data.lib";
        fs::copy_file(built, archive, fs::copy_options::overwrite_existing);
        highScoreArchive = archive.string();
        // A table whose last entry is easy to beat: 1000, 900, .. 200, then 10.
        LoadHighScores();
        for (int i = 0; i < 9; ++i)
            highScores[i] = {"OLD" + std::to_string(i), 1000 - 100 * i, 9};
        highScores[9] = {"LAST", 10, 1};
        ASSERT_TRUE(SaveHighScores());
        start = ReadFile(archive);
    }
    void TearDown() override { highScoreArchive.clear(); }

    // The program's start-up without its window and intro, then two games;
    // false when the window was closed at frame `until` first.
    bool TwoGames(const std::string& script, int32_t until) {
        WriteFile(archive, start);
        headless::Reset();
        headless::KeepTrace(true);
        headless::LoadScript(script);
        headless::SetUntil(until);
        ResetRandom();
        fullScreen = false;
        StartGameWithoutIntro();
        bool finished = true;
        try {
            PlayGame();
            PlayGame();
        } catch (const WindowClosed&) {
            finished = false;
        }
        headless::SetUntil(0);
        CloseDirectSound();
        CloseDirectInput();
        CloseDisplay();
        return finished;
    }

    static int FirstFrameOf(const std::string& scene) {
        for (const std::string& line : headless::TraceLines())
            if (Field(line, "scene") == scene) return std::stoi(Field(line, "frame"));
        return -1;
    }
};

} // namespace

TEST_F(AttractScenario, TwoGamesTheFirstRankingAndTyped) {
    // The fire button is held through the first game. A first run finds the
    // frame at which the name entry of that game begins.
    ASSERT_FALSE(TwoGames("0 down left\n", 60000));
    const int entry = FirstFrameOf("entry");
    ASSERT_GT(entry, 0) << "the first game did not rank";
    const auto& dry = headless::TraceLines();
    const std::string lastOfGame = dry[size_t(entry) - 2];
    const int32_t finalScore = std::stoi(Field(lastOfGame, "score"));
    const int32_t finalStage = std::stoi(Field(lastOfGame, "stage"));
    ASSERT_GT(finalScore, 10);

    // The same games again, with "JOE" typed and Enter at the name entry.
    auto at = [&](int k) { return std::to_string(entry + k); };
    const std::string script = "0 down left\n" + at(0) + " up left\n" + at(0) + " down lshift\n" +
                               at(0) + " down j\n" + at(1) + " up j\n" + at(1) + " down o\n" +
                               at(2) + " up o\n" + at(2) + " down e\n" + at(3) + " up e\n" + at(3) +
                               " up lshift\n" + at(4) + " down enter\n" + at(5) + " up enter\n";
    const bool finished = TwoGames(script, 100000); // the limit only guards against a hang
    ASSERT_TRUE(finished);

    // Scenes in runs: one name entry, straight before the first table; the
    // second game ends with a table of its own.
    std::vector<std::string> runs;
    for (const std::string& line : headless::TraceLines()) {
        const std::string scene = Field(line, "scene");
        if (runs.empty() || runs.back() != scene) runs.push_back(scene);
    }
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "entry"), 1);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "table"), 2);
    const auto firstTable = std::find(runs.begin(), runs.end(), "table");
    ASSERT_NE(firstTable, runs.begin());
    EXPECT_EQ(*(firstTable - 1), "entry");
    EXPECT_EQ(runs.back(), "table");

    // The archive: the same length and bytes, except the table's last entry,
    // which the first game took (the second scored less than it).
    const auto after = ReadFile(archive);
    ASSERT_EQ(after.size(), start.size());
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive.string()));
    const size_t hs = size_t(lib.filestart(lib.filenumber("hs.dat")) - 1) + 18 * 9;
    for (size_t k = 0; k < after.size(); ++k) {
        if (k < hs || k >= hs + 18) {
            ASSERT_EQ(after[k], start[k]) << "byte " << k;
        }
    }
    EXPECT_EQ(std::string(after.begin() + long(hs), after.begin() + long(hs + 10)), "JOE       ");
    EXPECT_EQ(Le32(after, hs + 10), finalScore);
    EXPECT_EQ(Le32(after, hs + 14), finalStage);

    // And the next start reads it back.
    LoadHighScores();
    EXPECT_EQ(highScores[9].name, "JOE       ");
    EXPECT_EQ(highScores[9].score, finalScore);
    EXPECT_EQ(highScores[8].name, "OLD8      ");
    EXPECT_EQ(highScores[0].score, 1000);
}
