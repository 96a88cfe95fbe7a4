// Explosions and smoke: how long each plays and which images it shows, the
// centring of a puff, and removals in the middle of a pass.
#include "platform/DisplayFixture.h"

#include "shell/Form1.h"
#include "world/ModExplosions.h"
#include "world/ModSmoke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The explosion and smoke lists are globals that outlive a test, and the tests below count on slot
// 0 holding their own first record, so both lists are emptied before and after each test.
class EffectsTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ClearExplosions();
        ClearSmoke();
    }
    void TearDown() override {
        ClearExplosions();
        ClearSmoke();
        DisplayTest::TearDown();
    }
};

// The run of images an effect shows, one character per drawn frame.
std::string ExplosionImages() {
    std::string shown;
    // The last index drops to -1 once the list is empty. The limit of 100 ends the loop if an
    // effect never finishes.
    while (lastExplosion >= 0 && shown.size() < 100) {
        // The phase is read before the update, because the update that ends the effect also
        // removes its record.
        shown += char('0' + int(std::floor(explosions[0].phase)));
        UpdateExplosions();
    }
    return shown;
}

std::string SmokeImages() {
    std::string shown;
    while (lastSmoke >= 0 && shown.size() < 100) {
        // Letters, since the whole part of the phase goes past 9: phase 10.8 gives 'k'.
        shown += char('a' + int(std::floor(smokePuffs[0].phase)));
        UpdateSmoke();
    }
    return shown;
}

TEST_F(EffectsTest, ExplosionPlays21FramesAndNeverReachesImage5) {
    AddExplosion(10, 20);
    // Twenty steps of 0.2 from 1 add up to a hair under 5 in float, which gives image 4 a sixth
    // frame.
    EXPECT_EQ(ExplosionImages(), "111112222233333444444");
}

TEST_F(EffectsTest, PuffPlays37FramesAndNeverReachesImage12) {
    AddSmoke(10, 20);
    // Images 1..11 shown 4,3,4,3,3,3,4,3,3,4,3 frames.
    EXPECT_EQ(SmokeImages(), "aaaabbbccccdddeeefffgggghhhiiijjjjkkk");
}

TEST_F(EffectsTest, PuffIsCentredOnItsPoint) {
    const uint16_t colour = 0x0421;
    // A 40 x 30 sprite centred on (100, 100) starts at 100 - 20 = 80 and 100 - 15 = 85.
    const int32_t id = AddSprite(40, 30, [&](int, int) { return colour; });
    for (int32_t& f : smokeFrames)
        f = id;
    AddSmoke(100, 100);
    UpdateSmoke();
    // Drawn at (80, 85) .. (119, 114).
    EXPECT_EQ(backBuffer->GetPixel(80, 85), colour);
    EXPECT_EQ(backBuffer->GetPixel(119, 114), colour);
    EXPECT_EQ(backBuffer->GetPixel(79, 85), 0);
    EXPECT_EQ(backBuffer->GetPixel(80, 84), 0);
    EXPECT_EQ(backBuffer->GetPixel(120, 114), 0);
    EXPECT_EQ(backBuffer->GetPixel(119, 115), 0);
}

TEST_F(EffectsTest, TwoEndingInOnePassAreBothRemovedAndNoneIsSkipped) {
    // Records 0, 1 and 3 end in this pass; 2 and 4 advance exactly once.
    const float explosionPhases[] = {4.9f, 4.9f, 1.0f, 4.9f, 2.0f};
    for (int i = 0; i < 5; ++i) {
        // x carries the original index, so the survivors can be told apart after they move down.
        AddExplosion(i, 0);
        explosions[i].phase = explosionPhases[i];
    }
    UpdateExplosions();
    ASSERT_EQ(lastExplosion, 1);
    EXPECT_EQ(explosions[0].x, 2);
    // One step of 0.2 from 1.0; a skipped record would still read 1.0 and one advanced twice 1.4.
    EXPECT_FLOAT_EQ(explosions[0].phase, 1.2f);
    EXPECT_EQ(explosions[1].x, 4);
    EXPECT_FLOAT_EQ(explosions[1].phase, 2.2f);

    // A puff steps by 0.3, so 10.8 passes 11 and ends.
    const float smokePhases[] = {10.8f, 10.8f, 0.0f, 10.8f, 3.0f};
    for (int i = 0; i < 5; ++i) {
        AddSmoke(i, 0);
        smokePuffs[i].phase = smokePhases[i];
    }
    UpdateSmoke();
    ASSERT_EQ(lastSmoke, 1);
    EXPECT_EQ(smokePuffs[0].x, 2);
    EXPECT_FLOAT_EQ(smokePuffs[0].phase, 0.3f);
    EXPECT_EQ(smokePuffs[1].x, 4);
    EXPECT_FLOAT_EQ(smokePuffs[1].phase, 3.3f);
}

TEST_F(EffectsTest, RemovingTheLastAndTheOnlyRecord) {
    AddExplosion(1, 0);
    AddExplosion(2, 0);
    RemoveExplosion(1);
    ASSERT_EQ(lastExplosion, 0);
    EXPECT_EQ(explosions[0].x, 1);
    RemoveExplosion(0);
    EXPECT_EQ(lastExplosion, -1);
    UpdateExplosions(); // nothing to do
    EXPECT_EQ(lastExplosion, -1);
}

} // namespace
