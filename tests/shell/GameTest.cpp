// The player's death sequence and whole games under the headless host,
// checked through the trace of every presented frame.
#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/ModMisc.h"
#include "shell/StartedGame.h"
#include "world/ModEnemyShots.h"
#include "world/ModEnemys.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "?";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

// The trace as runs of one scene: (scene, frames).
std::vector<std::pair<std::string, int>> Scenes() {
    std::vector<std::pair<std::string, int>> runs;
    for (const std::string& line : headless::TraceLines()) {
        const std::string scene = Field(line, "scene");
        if (runs.empty() || runs.back().first != scene)
            runs.emplace_back(scene, 1);
        else
            ++runs.back().second;
    }
    return runs;
}

std::vector<std::string> LinesOf(const std::string& scene) {
    std::vector<std::string> lines;
    for (const std::string& line : headless::TraceLines())
        if (Field(line, "scene") == scene) lines.push_back(line);
    return lines;
}

class DeathTest : public testing::Test {
  protected:
    // Set up and torn down again for each case of a test, each time with a
    // fresh host.
    void SetUp() override {
        headless::Reset();
        InitWindowed(640, 480);
        headless::KeepTrace(true);
        ClearExplosions();
        ClearSmoke();
        ClearEnemyShots();
        playerX = 290;
        playerY = 410;
        shotReady = 1;
        playerHit = 0;
        quitRequested = false;
        stage = 1;
        score = 0;
        for (Enemy& e : enemies)
            e = Enemy{0, 0, 0, 0, 1, 0, 0};
    }
    void TearDown() override {
        ClearExplosions();
        ClearSmoke();
        ClearEnemyShots();
        CloseWindowed();
        headless::Reset();
    }
};

TEST_F(DeathTest, WithNoSurvivorsTheVexanGloatsOnceTheSmokeHasCleared) {
    RunDeathSequence();
    EXPECT_TRUE(quitRequested);
    EXPECT_NE(playerHit, 0); // set again by the gloat
    const auto runs = Scenes();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(std::string("death"), 37));
    EXPECT_EQ(runs[1], std::make_pair(std::string("gameover"), 140));
    // Four explosions for 21 frames, six puffs for 37.
    const auto death = LinesOf("death");
    EXPECT_EQ(Field(death[0], "expl"), "4");
    EXPECT_EQ(Field(death[19], "expl"), "4");
    EXPECT_EQ(Field(death[20], "expl"), "0");
    EXPECT_EQ(Field(death[0], "smoke"), "6");
    EXPECT_EQ(Field(death[35], "smoke"), "6");
    EXPECT_EQ(Field(death[36], "smoke"), "0");
}

TEST_F(DeathTest, ALoneSurvivorVanishesOnlyInsideTheBox) {
    // The wave keeps flying while the ship burns, so the leaving phase starts
    // wherever that took the survivor; from anywhere, even off the screen,
    // it reaches the box and vanishes there.
    const std::pair<int16_t, int16_t> starts[] = {{61, 423}, {300, 100}, {-300, 300}, {900, 20}};
    for (const auto& [x, y] : starts) {
        SetUp();
        enemies[0] = Enemy{x, y, 0, 0, 0, x, y};
        RunDeathSequence();
        const auto death = LinesOf("death");
        ASSERT_GT(death.size(), 37u) << x << "," << y;
        EXPECT_EQ(Field(death[death.size() - 2], "enemies"), "1") << x << "," << y;
        EXPECT_EQ(Field(death.back(), "enemies"), "0") << x << "," << y;
        EXPECT_NE(enemies[0].dead, 0);
        EXPECT_GE(enemies[0].x, 32) << x << "," << y;
        EXPECT_LE(enemies[0].x, 88) << x << "," << y;
        EXPECT_GE(enemies[0].y, 393) << x << "," << y;
        EXPECT_LE(enemies[0].y, 443) << x << "," << y;
        TearDown();
    }
}

TEST_F(DeathTest, SixSurvivorsLeaveInSingleFileOneAtATime) {
    for (int i = 0; i < 6; ++i) {
        const int16_t x = int16_t(300 + 40 * i);
        enemies[i] = Enemy{x, 100, 0, 0, 0, x, 100};
    }
    RunDeathSequence();
    const auto death = LinesOf("death");
    ASSERT_GT(death.size(), 37u);
    int live = 6;
    for (size_t f = 37; f < death.size(); ++f) {
        const int now = std::stoi(Field(death[f], "enemies"));
        EXPECT_TRUE(now == live || now == live - 1) << "frame " << f;
        live = now;
    }
    EXPECT_EQ(live, 0);
    for (const Enemy& e : enemies)
        EXPECT_NE(e.dead, 0);
    EXPECT_EQ(Scenes().back().first, "gameover");
}

// Whole games on the real archive of the build.
class GameTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(ZORVANE_BUILD_DIR "/data.lib"))
            GTEST_SKIP() << "no data.lib in the build folder";
        StartGameWithoutIntro();
        // A table no score of these games can enter: the end of a game shows
        // the table and returns, with no name to type.
        for (HighScore& h : highScores)
            h.score = 999999999;
        headless::KeepTrace(true);
        headless::SetUntil(60000); // a game that never ends fails instead of hanging
    }
    void TearDown() override { StopGameWithoutIntro(); }
};

TEST_F(GameTest, FromTheFirstTauntToTheGloatTwice) {
    // The ship slides left and keeps firing for a while from the first frame
    // of play (the table at the end waits for the button to be up).
    headless::LoadScript("505 move -120\n505 down left\n1400 up left\n");
    ASSERT_NO_THROW(PlayGame());
    const auto first = Scenes();
    ASSERT_GE(first.size(), 5u);
    EXPECT_EQ(first[0], std::make_pair(std::string("taunt"), 140));
    EXPECT_EQ(first[1], std::make_pair(std::string("portal"), 361));
    EXPECT_EQ(first[2].first, "game");
    // The frame in progress when the gloat ends still finishes.
    size_t death = 0;
    while (death < first.size() && first[death].first != "death")
        ++death;
    ASSERT_LT(death + 2, first.size());
    EXPECT_EQ(first[death + 1], std::make_pair(std::string("gameover"), 140));
    EXPECT_EQ(first[death + 2], std::make_pair(std::string("game"), 1));
    for (size_t i = death + 3; i < first.size(); ++i)
        EXPECT_EQ(first[i].first, "table");
    // Between, only the playfield's own scenes.
    for (size_t i = 2; i < death; ++i) {
        const std::string& s = first[i].first;
        EXPECT_TRUE(s == "game" || s == "taunt" || s == "portal" || s == "meteor") << s;
    }
    // The ship moved and fired.
    bool fired = false;
    for (const std::string& line : LinesOf("game"))
        fired |= Field(line, "shot") != "-";
    EXPECT_TRUE(fired);
    EXPECT_EQ(Field(LinesOf("game").back(), "x"), "170");

    // The next game starts from the reset values, whatever the last one left.
    headless::KeepTrace(true);
    headless::LoadScript("");
    ASSERT_NO_THROW(PlayGame());
    const std::string& start = headless::TraceLines().front();
    EXPECT_NE(start.find(" scene=taunt stage=1 score=0 x=290 shot=- enemies=6 eshots=0 expl=0 "
                         "smoke=0"),
              std::string::npos)
        << start;
}

TEST_F(GameTest, AGameAbandonedWithEscShowsNoTable) {
    headless::LoadScript("600 down esc\n");
    ASSERT_NO_THROW(PlayGame());
    const auto runs = Scenes();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].first, "game");
    // Frames 502..600: the press after frame 600 ends the game on the next pass.
    EXPECT_EQ(runs[2].second, 600 - 501);
}

} // namespace
