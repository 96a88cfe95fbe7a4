// Games after games of the built-in player on the real archive of the build,
// read back from the trace: the wave stays within the player's reach, and
// every game ends at the ship's death with one gloat.
#include "hud/ModHighScore.h"
#include "platform/autopilot/autopilot.h"
#include "platform/host/headless/clock.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "shell/GameLoop.h"
#include "shell/StartedGame.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModSmoke.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

// True when a live enemy of the line's epos field is wholly above the top
// edge: its 21-pixel-high box ends at or above y = 0.
bool EnemyAboveTheTop(const std::string& line) {
    const std::string pos = Field(line, "epos");
    for (size_t at = pos.find(':'); at != std::string::npos; at = pos.find(':', at + 1))
        if (std::stoi(pos.substr(at + 1)) + 21 <= 0) return true;
    return false;
}

class LongRunTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(ZORVANE_BUILD_DIR "/data.lib"))
            GTEST_SKIP() << "no data.lib in the build folder";
        StartGameWithoutIntro();
        // No score of these games enters the table: nothing is typed or saved.
        for (HighScore& h : highScores)
            h.score = 999999999;
        headless::KeepTrace(true);
        autopilot::Enable(true);
    }
    void TearDown() override {
        autopilot::Enable(false);
        StopGameWithoutIntro();
    }
};

TEST_F(LongRunTest, TheWaveStaysInReachAndEachGameEndsWithOneGloat) {
    constexpr int32_t Frames = 30000;
    headless::SetUntil(Frames + 20000); // a game that never ends fails instead of hanging
    // A time of day whose games, with ships that flipped their sign on every
    // frame beyond a line, once kept an enemy up there for 566 frames.
    headless::SetDaytime(52800);
    int games = 0;
    while (headless::FrameCount() < Frames) {
        ASSERT_NO_THROW(PlayGame());
        ++games;
    }
    const std::vector<std::string>& lines = headless::TraceLines();

    // While the wave flies, no live enemy stays wholly above the top edge,
    // out of the shot's reach, for 3 s (231 frames of 13 ms).
    int run = 0, longest = 0;
    for (const std::string& line : lines) {
        const std::string scene = Field(line, "scene");
        run = (scene == "game" || scene == "death") && EnemyAboveTheTop(line) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 231);

    // Once the ship has burnt, only the gloat and the table: no shower, taunt
    // or portal. A game gloats once at most (a ship lost to a leftover shot
    // while the shower's banner shows ends with none), and once after a fire.
    struct Game {
        bool burnt = false;
        int gloats = 0;
    };
    std::vector<Game> ended(1);
    std::string last;
    for (const std::string& line : lines) {
        const std::string scene = Field(line, "scene");
        Game& game = ended.back();
        if (scene == "death") game.burnt = true;
        if (game.burnt && (scene == "meteor" || scene == "taunt" || scene == "portal"))
            ADD_FAILURE() << "after the death: " << line;
        if (scene == "gameover" && last != "gameover") ++game.gloats;
        if (scene == "table" && last != "table") ended.emplace_back();
        last = scene;
    }
    ended.pop_back(); // begun after the last table
    ASSERT_EQ(int(ended.size()), games);
    int burnt = 0;
    for (size_t g = 0; g < ended.size(); ++g) {
        EXPECT_LE(ended[g].gloats, 1) << "game " << g;
        if (ended[g].burnt) {
            EXPECT_EQ(ended[g].gloats, 1) << "game " << g;
        }
        burnt += ended[g].burnt;
    }
    EXPECT_GT(burnt, 3);
}

} // namespace
