// Enemy projectiles: the motion and box of each kind, collisions with the
// ship and with the player's shot, the mine's fuse and the list's removals.
#include "platform/DisplayFixture.h"

#include "platform/Timing.h"
#include "platform/host/headless/clock.h"
#include "shell/Form1.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t MissileColour = 0x1111, Missile2Colour = 0x2222;

class ShotsTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ClearEnemyShots();
        ClearExplosions();
        // The ship sits in the bottom-right corner, out of the way of
        // projectiles launched further left; the shot is ready.
        playerX = 555;
        playerY = 410;
        shotReady = 1;
        shotX = 0;
        shotY = 0;
        playerHit = 0;
        score = 0;
        missileSprite = AddSprite(39, 53, [](int, int) { return MissileColour; });
        missile2Sprite = AddSprite(39, 71, [](int, int) { return Missile2Colour; });
    }
    void TearDown() override {
        ClearEnemyShots();
        ClearExplosions();
        DisplayTest::TearDown();
    }
    static void Frame() {
        backBuffer->ColorFill(nullptr, 0);
        UpdateEnemyShots();
    }
    static uint16_t At(int x, int y) { return backBuffer->GetPixel(x, y); }
};

TEST_F(ShotsTest, EachKindMovesByItsOwnRule) {
    struct Case {
        int32_t kind;
        int32_t x, y;
        int frames;
        int32_t wantX, wantY;
    };
    const Case cases[] = {
        {Missile, 100, 100, 5, 100, 130},
        {HeavyMissile, 100, 100, 5, 100, 130},
        // Toward the ship's left edge (555) while the shot is ready.
        {Homing, 100, 100, 5, 105, 110},
        // A falling mine drops 2 pixels a frame and keeps its column.
        {Mine, 100, 100, 5, 100, 110},
    };
    for (const Case& c : cases) {
        ClearEnemyShots();
        AddEnemyShot(c.x, c.y, c.kind);
        for (int f = 0; f < c.frames; ++f)
            Frame();
        ASSERT_EQ(lastEnemyShot, 0) << "kind " << c.kind;
        EXPECT_EQ(enemyShots[0].x, c.wantX) << "kind " << c.kind;
        EXPECT_EQ(enemyShots[0].y, c.wantY) << "kind " << c.kind;
    }
}

TEST_F(ShotsTest, HomingShotChasesThePlayersShotWhileItFlies) {
    shotReady = 0;
    shotX = 100;
    shotY = 10; // far above, so nothing collides
    AddEnemyShot(103, 100, Homing);
    Frame();
    EXPECT_EQ(enemyShots[0].x, 102);
    Frame();
    Frame();
    EXPECT_EQ(enemyShots[0].x, 100);
    // At the target itself it steps down, then back up.
    Frame();
    EXPECT_EQ(enemyShots[0].x, 99);
    Frame();
    EXPECT_EQ(enemyShots[0].x, 100);
}

TEST_F(ShotsTest, MissileIsRetiredOnTheFrameItPassesTheBottom) {
    AddEnemyShot(100, 200, Missile);
    int frames = 0;
    while (lastEnemyShot >= 0 && frames < 100) {
        ++frames;
        Frame();
        if (lastEnemyShot >= 0) {
            EXPECT_LE(enemyShots[0].y, 480);
        }
    }
    EXPECT_EQ(frames, 47); // y = 482 on the 47th frame
}

TEST_F(ShotsTest, SwingerSwingsBetweenMinus16And16Every64Frames) {
    AddEnemyShot(100, 100, Swinger);
    std::vector<int32_t> offsets, xs;
    for (int f = 0; f < 64; ++f) {
        Frame();
        offsets.push_back(enemyShots[0].timer);
        xs.push_back(enemyShots[0].x);
    }
    EXPECT_EQ(offsets[0], 1);
    EXPECT_EQ(offsets[15], 16);
    EXPECT_EQ(offsets[16], 15);
    EXPECT_EQ(offsets[47], -16);
    EXPECT_EQ(offsets[63], 0);
    EXPECT_EQ(*std::max_element(offsets.begin(), offsets.end()), 16);
    EXPECT_EQ(*std::min_element(offsets.begin(), offsets.end()), -16);
    EXPECT_EQ(enemyShots[0].phase, 1.0f); // back to swinging right
    // x moves by half the offset, halves going to the even neighbour:
    // 100.5 -> 100, 101, 102.5 -> 102, 104.
    EXPECT_EQ(xs[0], 100);
    EXPECT_EQ(xs[1], 101);
    EXPECT_EQ(xs[2], 102);
    EXPECT_EQ(xs[3], 104);
    EXPECT_EQ(enemyShots[0].y, 100 + 2 * 64);
}

TEST_F(ShotsTest, BoxesOverlapOnlyWhenTheyShareAPixel) {
    // Each kind placed so that its box just touches the ship's box (84 x 63
    // at (290, 410)) from the left or from above, then one pixel closer.
    playerX = 290;
    struct Case {
        int32_t kind;
        float phase;
        int32_t w, h;
    };
    const Case cases[] = {
        {Missile, 1, 39, 53}, {HeavyMissile, 1, 39, 71}, {Homing, 1, 25, 24},
        {Mine, 1, 36, 35},    {Mine, 0, 39, 40},         {Swinger, 1, 19, 21},
    };
    for (const Case& c : cases) {
        for (int closer = 0; closer <= 1; ++closer) {
            ClearEnemyShots();
            AddEnemyShot(290 - c.w + closer, 420, c.kind);
            enemyShots[0].phase = c.phase;
            playerHit = 0;
            EXPECT_EQ(CheckEnemyShotHit(0), closer == 1) << "kind " << c.kind << " from the left";
            ClearEnemyShots();
            AddEnemyShot(300, 410 - c.h + closer, c.kind);
            enemyShots[0].phase = c.phase;
            EXPECT_EQ(CheckEnemyShotHit(0), closer == 1) << "kind " << c.kind << " from above";
            EXPECT_EQ(playerHit != 0, closer == 1);
        }
    }
    EXPECT_FALSE(CheckEnemyShotHit(1)); // past the end
}

TEST_F(ShotsTest, HeavyMissileSurvivesItsFirstHitAsAMissile) {
    shotReady = 0;
    shotX = 110;
    shotY = 160;
    AddEnemyShot(100, 100, HeavyMissile);
    Frame(); // y = 106, box to 177: meets the shot
    EXPECT_EQ(score, 3);
    EXPECT_EQ(lastExplosion, 0);
    ASSERT_EQ(lastEnemyShot, 0);
    EXPECT_EQ(enemyShots[0].kind, Missile);
    // The shot that hit it is spent.
    EXPECT_EQ(shotReady, 1);
    EXPECT_EQ(shotY, -1);

    Frame();
    EXPECT_EQ(At(101, 113), MissileColour); // drawn as the plain missile now
    EXPECT_EQ(score, 3);

    // A second shot: the plain missile's box is 53 high (ends at y 165).
    shotReady = 0;
    shotY = 172; // would touch a 71-high box, not a 53-high one
    Frame();     // missile y 118..171
    EXPECT_EQ(lastEnemyShot, 0);
    EXPECT_EQ(score, 3);
    shotY = 170;
    Frame(); // y 124..177 meets the shot at 170
    EXPECT_EQ(score, 5);
    EXPECT_EQ(lastEnemyShot, -1);
    EXPECT_EQ(lastExplosion, 1);
}

TEST_F(ShotsTest, ShipIsTestedBeforeTheShotAndStillScores) {
    playerX = 290;
    shotReady = 0;
    shotX = 300;
    shotY = 400;
    AddEnemyShot(300, 400, Homing); // touches both after its move
    Frame();
    EXPECT_NE(playerHit, 0);
    EXPECT_EQ(shotReady, 0); // the shot flies on
    EXPECT_EQ(score, 4);
    EXPECT_EQ(lastExplosion, 0);
    EXPECT_EQ(lastEnemyShot, -1);
}

TEST_F(ShotsTest, MineArmsInTheBandAndBurstsJustAfterASecond) {
    playerX = 555;
    headless::SetClock(50000);
    AddEnemyShot(100, 428, Mine);
    Frame(); // falls to 430
    EXPECT_EQ(enemyShots[0].y, 430);
    EXPECT_EQ(enemyShots[0].armed, 0);
    Frame(); // in the band: crawls toward the ship and arms
    EXPECT_EQ(enemyShots[0].armed, 1);
    EXPECT_EQ(enemyShots[0].timer, 50000);
    EXPECT_EQ(enemyShots[0].x, 102);
    EXPECT_EQ(enemyShots[0].y, 430);
    headless::SetClock(51000);
    Frame();
    ASSERT_EQ(lastEnemyShot, 0) << "exactly 1000 ms is not yet more than a second";
    EXPECT_EQ(enemyShots[0].x, 104);
    headless::SetClock(51001);
    Frame();
    EXPECT_EQ(lastEnemyShot, -1);
    ASSERT_EQ(lastExplosion, 0);
    EXPECT_EQ(explosions[0].x, 106);
    EXPECT_EQ(explosions[0].y, 425);
    EXPECT_EQ(score, 0);
}

TEST_F(ShotsTest, RemovalsKeepOrderAndSkipNothing) {
    // Two neighbours leave in one pass; every other record moves once.
    AddEnemyShot(1, 100, Missile);
    AddEnemyShot(2, 478, Missile);
    AddEnemyShot(3, 477, Missile);
    AddEnemyShot(4, 200, Missile);
    AddEnemyShot(5, 479, Missile);
    Frame();
    ASSERT_EQ(lastEnemyShot, 1);
    EXPECT_EQ(enemyShots[0].x, 1);
    EXPECT_EQ(enemyShots[0].y, 106);
    EXPECT_EQ(enemyShots[1].x, 4);
    EXPECT_EQ(enemyShots[1].y, 206);

    RemoveEnemyShot(1); // the last: nothing moves
    ASSERT_EQ(lastEnemyShot, 0);
    EXPECT_EQ(enemyShots[0].x, 1);
    RemoveEnemyShot(0);
    EXPECT_EQ(lastEnemyShot, -1);
    Frame(); // an empty list does nothing
    EXPECT_EQ(lastEnemyShot, -1);
}

} // namespace
