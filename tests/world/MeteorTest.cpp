// The meteor shower: the spawn draws, the banner, the falling meteors, the
// shot and the ship against them, and the ship's destruction.
#include "world/ModMeteor.h"

#include "hud/ScreenFixture.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/trace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class MeteorTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        for (int k = 1; k <= 8; ++k) {
            asteroid1Sprites[k] = AddSprite(40, 40, Rgb565(120, 120, 120));
            asteroid2Sprites[k] = AddSprite(30, 30, Rgb565(90, 90, 90));
            asteroid3Sprites[k] = AddSprite(20, 20, Rgb565(60, 60, 60));
        }
        playerSprite = AddSprite(84, 63, Rgb565(0, 200, 0));
        for (int32_t& id : shipLoadSprites)
            id = playerSprite;
        shotSprite = AddSprite(9, 22, Rgb565(250, 250, 250));
    }

    // Every meteor gone except those placed by the test.
    static void EmptySky() {
        for (Meteor& m : meteors)
            m = {0, 500, 1.0f, 1, 4, 1};
        meteorsLeft = 60;
    }
    static void PlaceMeteor(int i, int32_t x, int32_t y, int32_t speed = 4) {
        meteors[i] = {x, y, 1.0f, 1, speed, 0};
    }
};

} // namespace

TEST_F(MeteorTest, InitMeteorsDrawsKindXYAndSpeedInOrder) {
    ResetRandom();
    InitMeteors();
    EXPECT_EQ(meteorsLeft, 60);
    ResetRandom();
    int kinds[4] = {};
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        double u = 0;
        for (int k = 0; k < 20; ++k)
            u = Rnd(); // only the last of twenty draws counts
        const int kind = int(std::floor(2 * u)) + 1;
        const int x = int(std::floor(640 * double(Rnd())));
        const int y = -int(std::floor(2880 * double(Rnd())));
        const int speed = int(std::floor(2 * double(Rnd()))) + 4;
        EXPECT_EQ(meteors[i].kind, kind);
        EXPECT_EQ(meteors[i].x, x);
        EXPECT_EQ(meteors[i].y, y);
        EXPECT_EQ(meteors[i].speed, speed);
        EXPECT_EQ(meteors[i].phase, 1.0f);
        EXPECT_EQ(meteors[i].gone, 0);
        EXPECT_TRUE(x >= 0 && x <= 639 && y >= -2879 && y <= 0 && (speed == 4 || speed == 5));
        ++kinds[kind];
    }
    EXPECT_EQ(kinds[3], 0); // the third series is never made
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
}

TEST_F(MeteorTest, AMeteorFromTheTopIsGoneInThe840thFrame) {
    EmptySky();
    PlaceMeteor(0, 100, -2879, 4);
    for (int frame = 1; frame < 840; ++frame)
        UpdateMeteors();
    EXPECT_EQ(meteors[0].gone, 0);
    EXPECT_EQ(meteorsLeft, 1);
    UpdateMeteors();
    EXPECT_EQ(meteors[0].y, 481);
    EXPECT_EQ(meteors[0].gone, 1);
    EXPECT_EQ(meteorsLeft, 0);
}

TEST_F(MeteorTest, TheImageCycleInSinglePrecision) {
    EmptySky();
    PlaceMeteor(0, 100, -2000);
    std::vector<int> images;
    for (int frame = 0; frame < 4 + 41; ++frame) {
        UpdateMeteors();
        images.push_back(int(std::floor(meteors[0].phase)));
    }
    // Image 1 for four frames at first, then 5 each except 6 for image 4.
    const int counts[9] = {0, 4, 5, 5, 6, 5, 5, 5, 5};
    size_t at = 0;
    for (int image = 1; image <= 8; ++image)
        for (int k = 0; k < counts[image]; ++k, ++at)
            ASSERT_EQ(images[at], image) << at;
    EXPECT_EQ(images[at], 1); // and round again
}

TEST_F(MeteorTest, TheShotAgainstTheMeteors) {
    const struct {
        const char* what;
        int16_t shotY;
        bool secondGone; // meteor 7, which the shot overlaps too
        int32_t hit;     // index hit, or -1
    } cases[] = {
        {"two meteors under the shot: only the lower index goes", 200, false, 3},
        {"a shot leaving the top edge hits nothing", 4, false, -1},
        {"a meteor already gone is passed over", 200, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptySky();
        score = 0;
        ClearExplosions();
        // Both meteors cover the shot's box after its 8-pixel climb.
        PlaceMeteor(3, 280, c.shotY - 30);
        PlaceMeteor(7, 285, c.shotY - 25);
        if (c.secondGone) meteors[3].gone = 1;
        shotReady = 0;
        shotX = 290;
        shotY = c.shotY;
        UpdatePlayerInShower();
        EXPECT_EQ(shotReady, 1);
        EXPECT_EQ(score, c.hit >= 0 ? 5 : 0);
        EXPECT_EQ(lastExplosion, c.hit >= 0 ? 0 : -1);
        if (c.hit >= 0) {
            EXPECT_EQ(meteors[c.hit].gone, 1);
            EXPECT_EQ(meteors[c.hit].y, 500);
            EXPECT_EQ(meteorsLeft, 59);
            EXPECT_EQ(explosions[0].x, meteors[c.hit].x);
        }
        if (c.hit != 7) {
            EXPECT_EQ(meteors[7].gone, 0);
        }
    }
}

TEST_F(MeteorTest, AMeteorTouchingTheShipOnlyAtAnEdgeMisses) {
    EmptySky();
    PlaceMeteor(0, playerX - 40, playerY); // its right edge at the ship's left edge
    MeteorHitsShip(0);
    EXPECT_EQ(playerHit, 0);
    PlaceMeteor(0, playerX - 39, playerY);
    MeteorHitsShip(0);
    EXPECT_EQ(playerHit, 1);
    EXPECT_TRUE(quitRequested);
}

TEST_F(MeteorTest, TheBannerBlinksForTwoHundredFramesWithoutFireOrFalling) {
    // On in frames 6-10, 16-20, .. 196-200.
    const struct {
        int frame;
        bool shown;
    } cases[] = {{1, false},  {5, false},   {6, true},   {10, true},
                 {11, false}, {195, false}, {196, true}, {200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        headless::Reset();
        headless::MouseButton(0, true); // held: the ship may not fire
        ResetRandom();
        ASSERT_TRUE(RunUntilFrame(c.frame, [] { MeteorShower(); }));
        EXPECT_EQ(Cell(208, 232), c.shown ? Ink0 : Bg);
        EXPECT_EQ(Cell(208 + 16 * 13, 232), c.shown ? Ink0 : Bg);
        EXPECT_EQ(shotReady, 1);
    }
    // The meteors wait where they were spawned until the falling phase.
    const Meteor before = meteors[0];
    headless::Reset();
    headless::KeepTrace(true);
    ResetRandom();
    ASSERT_TRUE(RunUntilFrame(201, [] { MeteorShower(); }));
    EXPECT_EQ(CountScene("meteor"), 201);
    EXPECT_EQ(meteors[0].y, before.y + before.speed);
}

TEST_F(MeteorTest, AHitDuringTheBannerEndsTheShowerAtOnce) {
    AddEnemyShot(playerX + 30, playerY + 20, Missile);
    MeteorShower();
    EXPECT_EQ(headless::FrameCount(), 0); // the frame of the hit is not shown
    EXPECT_NE(playerHit, 0);
    EXPECT_TRUE(quitRequested);
    for (const Enemy& e : enemies)
        EXPECT_NE(e.dead, 0);
    EXPECT_EQ(lastSmoke, -1); // no destruction scene
}

TEST_F(MeteorTest, AMeteorOnTheShipLeadsToTheDestructionPath) {
    ResetRandom();
    MeteorShower();          // the ship stays at x = 290: sooner or later a meteor falls on it
    EXPECT_NE(playerHit, 0); // set again by the Vexan's gloat
    EXPECT_TRUE(quitRequested);
    EXPECT_LE(meteorsLeft, 0);
    for (const Meteor& m : meteors)
        EXPECT_EQ(m.gone, 1);

    // Banner, falling, then the explosion (six puffs, until at most one is
    // left), then the meteors left on screen fall off, then the gloat.
    const auto lines = Lines("meteor");
    ASSERT_GT(lines.size(), 200u);
    size_t boom = 0;
    while (boom < lines.size() && Field(lines[boom], "smoke") == "0")
        ++boom;
    ASSERT_LT(boom, lines.size());
    EXPECT_GT(boom, 200u);
    EXPECT_EQ(Field(lines[boom], "smoke"), "6");
    size_t fallOff = boom;
    while (fallOff < lines.size() && std::stoi(Field(lines[fallOff], "smoke")) > 1)
        ++fallOff;
    EXPECT_LT(fallOff, lines.size());
    const auto& all = headless::TraceLines();
    EXPECT_EQ(Field(all.back(), "scene"), "gameover");
    EXPECT_EQ(Field(all[lines.size() - 1], "scene"), "meteor"); // nothing else in between
}
