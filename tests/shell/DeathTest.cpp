// A ship destroyed with its shot still in flight: the shot may still score
// while the ship burns, but the game is over.
#include "world/WaveFixture.h"

#include "platform/host/headless/clock.h"
#include "platform/host/headless/trace.h"
#include "shell/ModMisc.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// The trace as runs of one scene: (scene, frames).
std::vector<std::pair<std::string, int>> Scenes() {
    std::vector<std::pair<std::string, int>> runs;
    for (const std::string& line : headless::TraceLines()) {
        const size_t at = line.find(" scene=") + 7;
        const std::string scene = line.substr(at, line.find(' ', at) - at);
        if (runs.empty() || runs.back().first != scene)
            runs.emplace_back(scene, 1);
        else
            ++runs.back().second;
    }
    return runs;
}

// A second of the day whose clock draw brings a meteor shower on an even stage.
int32_t SecondWithShower() {
    for (int32_t s = 1000;; ++s) {
        headless::SetDaytime(s);
        if (std::floor(RndClock() * 100.0f) > 60) return s;
    }
}

using DeadShipTest = WaveTest;

TEST_F(DeadShipTest, ALastShotThatDownsTheWaveWhileTheShipBurnsClearsNoStage) {
    // The ship has just been hit with its shot under the last enemy (or one
    // of two), in a second that would bring a meteor shower on an even stage.
    struct Case {
        int32_t stage;
        int live;
    } cases[] = {{1, 1}, {2, 1}, {4, 2}};
    for (const Case& c : cases) {
        SetUp();
        headless::KeepTrace(true);
        headless::SetDaytime(SecondWithShower());
        stage = c.stage;
        for (Enemy& e : enemies)
            e.dead = 1;
        Place(0, 300, 200);
        enemies[0].dead = 0;
        if (c.live == 2) {
            Place(1, 500, 100);
            enemies[1].dead = 0;
        }
        fireTimer = 100000; // no enemy fire to score on the burning ship
        shotReady = 0;
        shotX = 310;
        shotY = 215; // into the enemy on the first frame of the fire
        // The game loop clears playerHit before the death sequence, so the
        // shot flies on while the ship burns.
        playerHit = 0;
        RunDeathSequence();

        const std::string what =
            "stage " + std::to_string(c.stage) + ", " + std::to_string(c.live) + " live";
        EXPECT_EQ(score, 5) << what;
        EXPECT_EQ(stage, c.stage) << what;
        EXPECT_TRUE(quitRequested) << what;
        for (const Enemy& e : enemies)
            EXPECT_NE(e.dead, 0) << what;
        // The fire and the survivors leaving, then one gloat: no shower,
        // taunt or portal, and no fresh wave to lead away.
        const auto runs = Scenes();
        ASSERT_EQ(runs.size(), 2u) << what << ": then " << runs[1].first;
        EXPECT_EQ(runs[0].first, "death") << what;
        EXPECT_EQ(runs[1], std::make_pair(std::string("gameover"), 140)) << what;
        if (c.live == 1) {
            EXPECT_EQ(runs[0].second, 37) << what;
        }
        TearDown();
    }
}

} // namespace
