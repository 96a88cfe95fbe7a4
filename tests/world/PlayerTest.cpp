#include "WaveFixture.h"

#include "platform/Timing.h"
#include "platform/host/headless/clock.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/trace.h"

#include <cmath>

namespace {

using PlayerTest = WaveTest;

TEST_F(PlayerTest, MouseMotionMovesTheShipAndItStaysOnScreen) {
    struct Case {
        int16_t start;
        int32_t dx;
        int16_t expected;
    } cases[] = {
        {290, 10, 300},
        {290, -290, 0},
        {290, -291, 0},
        {10, -100000, 0},
        {290, 265, 555},
        {290, 266, 555},
        {550, 100000, 555},
        // Sums that would wrap round in 16 bits still pin the ship at an edge.
        {290, 70000, 555},
        {290, -70000, 0},
        {290, 65536, 555},
        {290, -65536, 0},
    };
    for (const Case& c : cases) {
        playerX = c.start;
        headless::MouseMove(c.dx);
        ReadPlayerInput(true);
        EXPECT_EQ(playerX, c.expected) << "from " << c.start << " by " << c.dx;
    }
}

TEST_F(PlayerTest, FiringNeedsTheButtonAReadyShotAndNoCooldown) {
    headless::MouseButton(0, true);
    ReadPlayerInput(true); // the taunts and the portal never fire
    EXPECT_EQ(shotReady, 1);

    playerX = 100;
    ReadPlayerInput(false);
    EXPECT_EQ(shotReady, 0);
    EXPECT_EQ(shotX, 140);
    EXPECT_EQ(shotY, 400);
    EXPECT_EQ(fireCooldown, 10);

    // Held down, the button fires again once the shot is spent and ten frames
    // have passed since the launch.
    shotReady = 1;
    for (int frame = 1; frame <= 10; ++frame) {
        EXPECT_EQ(fireCooldown, 11 - frame);
        ReadPlayerInput(false);
        EXPECT_EQ(shotReady, 1) << "fired with the cooldown at " << fireCooldown;
        UpdatePlayer();
    }
    ReadPlayerInput(false);
    EXPECT_EQ(shotReady, 0);
}

TEST_F(PlayerTest, EscRequestsTheEndOfTheGame) {
    headless::KeyDown(Scan::Esc);
    ReadPlayerInput(true);
    EXPECT_TRUE(quitRequested);
}

TEST_F(PlayerTest, AShotThatHitsNothingIsSpentAfter51Frames) {
    for (Enemy& e : enemies)
        e.dead = 1;
    headless::MouseButton(0, true);
    ReadPlayerInput(false);
    headless::MouseButton(0, false);
    ASSERT_EQ(shotY, 400);
    int frames = 0;
    while (shotReady == 0 && frames < 100) {
        UpdatePlayer();
        ++frames;
    }
    EXPECT_EQ(frames, 51);
    EXPECT_EQ(shotY, -8);
    EXPECT_EQ(shotReady, 1);
    EXPECT_EQ(score, 0);
}

TEST_F(PlayerTest, ShotBoxAgainstEnemyBox) {
    Place(0, 100, 100); // box 100..156 across, 100..121 down
    struct Case {
        int16_t x, y;
        bool hit;
    } cases[] = {
        {100, 100, true},
        {92, 100, true},
        {91, 100, false}, // shot right edge at 100 only
                          // touches
        {155, 100, true},
        {156, 100, false},
        {100, 120, true},
        {100, 121, false},
        {100, 79, true},
        {100, 78, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShotHitsEnemy(c.x, c.y, 0), c.hit) << c.x << "," << c.y;
    enemies[0].dead = 1;
    EXPECT_FALSE(ShotHitsEnemy(100, 100, 0));
    EXPECT_FALSE(ShotHitsEnemy(100, 100, 6));
}

TEST_F(PlayerTest, OneShotKillsOnlyTheLowestOverlappingEnemy) {
    for (int i = 0; i < 6; ++i)
        Place(i, int16_t(20 * i), 50);
    Place(1, 200, 200);
    Place(3, 205, 205); // both under the shot
    shotReady = 0;
    shotX = 210;
    shotY = 208; // 200 after its move

    UpdatePlayer();
    EXPECT_EQ(shotReady, 1);
    EXPECT_EQ(score, 5);
    ASSERT_EQ(lastExplosion, 0);
    EXPECT_EQ(explosions[0].x, 200);
    EXPECT_EQ(explosions[0].y, 200);
    // The enemy once at index 3 is still alive, now at index 2.
    EXPECT_EQ(enemies[2].x, 205);
    EXPECT_FALSE(enemies[2].dead);
    EXPECT_TRUE(enemies[5].dead);
    EXPECT_EQ(enemies[5].x, 200);

    UpdatePlayer(); // a spent shot destroys nothing more
    EXPECT_EQ(score, 5);
}

TEST_F(PlayerTest, NothingHappensOnceTheShipIsHit) {
    playerHit = 1;
    shotReady = 0;
    shotY = 300;
    fireCooldown = 4;
    UpdatePlayer();
    EXPECT_EQ(shotY, 300);
    EXPECT_EQ(fireCooldown, 4);
    EXPECT_EQ(shipFrame, 0);
}

// Kills the last enemy of the wave with a shot; the stage-clear sequence runs
// inside UpdatePlayer.
void ShootLastEnemy() {
    for (int i = 1; i < 6; ++i)
        enemies[i].dead = 1;
    enemies[0].x = 300;
    enemies[0].y = 100;
    shotReady = 0;
    shotX = 310;
    shotY = 108;
    UpdatePlayer();
}

// A second of the day whose clock draw keeps the meteor shower away, or
// brings it on an even stage.
int32_t SecondWithDraw(bool shower) {
    for (int32_t s = 1000;; ++s) {
        headless::SetDaytime(s);
        if ((std::floor(RndClock() * 100.0f) > 60) == shower) return s;
    }
}
int32_t SecondWithoutShower() {
    return SecondWithDraw(false);
}

TEST_F(PlayerTest, ClearingAWaveAnnouncesAndBringsInTheNext) {
    headless::KeepTrace(true);
    headless::SetDaytime(SecondWithoutShower());
    ShootLastEnemy();
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(score, 5);
    EXPECT_EQ(CountScene("taunt"), 140);
    EXPECT_EQ(CountScene("portal"), 361);
    for (const Enemy& e : enemies)
        EXPECT_FALSE(e.dead);
    EXPECT_EQ(fireTimerStep, 1.0f);
}

TEST_F(PlayerTest, AWaveDownedOnceTheGameIsOverClearsNoStage) {
    // The ship burns (or Esc was pressed): the shot still scores, but no
    // shower, taunt or portal follows and the stage stays.
    headless::KeepTrace(true);
    headless::SetDaytime(SecondWithDraw(true));
    stage = 1;
    quitRequested = true;
    ShootLastEnemy();
    EXPECT_EQ(score, 5);
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(shotReady, 1);
    EXPECT_TRUE(headless::TraceLines().empty());
    for (const Enemy& e : enemies)
        EXPECT_TRUE(e.dead);
}

TEST_F(PlayerTest, EveryFifthStageSpeedsUpTheFireTimer) {
    float expected = 1.0f;
    for (int32_t from : {3, 4, 9}) {
        stage = from;
        headless::SetDaytime(SecondWithoutShower());
        ShootLastEnemy();
        if (stage % 5 == 0) expected += 0.25f;
        EXPECT_EQ(fireTimerStep, expected) << "stage " << stage;
    }
    EXPECT_EQ(fireTimerStep, 1.5f);
}

TEST_F(PlayerTest, MeteorShowersComeOnlyOnEvenStages) {
    for (int32_t from : {2, 1}) {
        headless::KeepTrace(true);
        playerHit = 0;
        quitRequested = false;
        stage = from;
        headless::SetDaytime(SecondWithDraw(true));
        ShootLastEnemy();
        EXPECT_EQ(stage, from + 1);
        if (stage % 2 != 0) {
            EXPECT_EQ(CountScene("meteor"), 0);
            EXPECT_EQ(CountScene("taunt"), 140);
            continue;
        }
        EXPECT_GT(CountScene("meteor"), 0);
        // A ship lost in the shower brings on no further wave.
        EXPECT_EQ(CountScene("taunt"), playerHit ? 0 : 140);
        EXPECT_EQ(CountScene("portal"), playerHit ? 0 : 361);
    }
}

} // namespace
