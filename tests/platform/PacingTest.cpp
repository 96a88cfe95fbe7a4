// The frame-due rule across the clock's wrap, and the random generator.
#include "platform/Random.h"
#include "platform/Timing.h"
#include "platform/host/headless/clock.h"
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PacingTest : public testing::Test {
  protected:
    void SetUp() override { ResetRandom(); }

    // Milliseconds a paced loop waits from `stamp` until its frame is due.
    static uint32_t WaitFrom(uint32_t stamp) {
        uint32_t start = timeGetTime();
        while (!FrameDue(stamp)) {
        }
        return timeGetTime() - start;
    }
};

TEST_F(PacingTest, FrameIsDueThirteenMillisecondsAfterItsStamp) {
    struct Case {
        uint32_t clock, stamp, wait;
    } cases[] = {
        {1000000, 1000000, 13},
        {1000005, 1000000, 8},
        {1000013, 1000000, 0},
        {1000500, 1000000, 0},
        {0xFFFFFFF8u, 0xFFFFFFF8u, 13}, // due at 5, across the wrap
        {2, 0xFFFFFFFAu, 5},
        {0, 0xFFFFFFF3u, 0},
        {1000000, 0, 0}, // a loop whose stamp starts at 0 draws at once
    };
    for (const Case& c : cases) {
        headless::SetClock(c.clock);
        EXPECT_EQ(WaitFrom(c.stamp), c.wait) << "clock " << c.clock << " stamp " << c.stamp;
    }
}

TEST_F(PacingTest, FramesComeEveryThirteenMillisecondsAcrossTheWrap) {
    headless::SetClock(0xFFFFFF00u);
    uint32_t stamp = timeGetTime();
    for (int frame = 0; frame < 40; ++frame) {
        EXPECT_EQ(WaitFrom(stamp), 13u) << frame;
        stamp = timeGetTime();
    }
}

TEST_F(PacingTest, RandomStartsFromAFixedSeed) {
    std::vector<float> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(Rnd());
    ResetRandom();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Rnd(), first[size_t(i)]);
    for (float v : first) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    EXPECT_NE(first[0], first[1]);
}

TEST_F(PacingTest, ClockDrawsRepeatWithinOneSecond) {
    float a = RndClock();
    float a1 = Rnd();
    for (int i = 0; i < 999; ++i)
        host::Idle();
    EXPECT_EQ(RndClock(), a);
    EXPECT_EQ(Rnd(), a1); // the plain draws after it repeat too
    host::Idle();         // the next second
    EXPECT_NE(RndClock(), a);
}

TEST_F(PacingTest, TimerReseedVariesTheDraws) {
    RandomizeTimer();
    float a = Rnd();
    host::Idle();
    RandomizeTimer();
    EXPECT_NE(Rnd(), a);
}

} // namespace
