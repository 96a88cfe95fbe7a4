/*
 * Checks how frames are presented, timed and drawn on, using a headless host whose clock, present
 * failures and close requests are set by hand. The usual path is to fill backBuffer, set the clock
 * or arm a failure, call PresentFrame, and then compare the frames the host kept, the clock or the
 * counters. The tests read and write the display's globals directly, such as frameCounter,
 * framesPerSecond and fpsLastTime, so within a test each step builds on the state the step before
 * it left.
 */
#include "DisplayFixture.h"

#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "platform/host/headless/clock.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/host.h"

namespace {

using Present = DisplayTest;

// Presents n frames without moving the clock.
void PresentFrames(int n) {
    for (int i = 0; i < n; ++i)
        PresentFrame(false, false);
}

TEST_F(Present, FrameRateIsMeasuredEveryNinthFrame) {
    // The figures follow 10000 / elapsed, rounded to the nearest whole number with a tie going to
    // the even neighbour: 10000 / 150 = 66.67 gives 67, 10000 / 160 = 62.5 gives 62 and 10000 / 9
    // = 1111.1 gives 1111.
    struct Case {
        uint32_t elapsed;
        int32_t figure;
    } cases[] = {
        {150, 67},             // 66.67
        {100, 100}, {160, 62}, // 62.5: the even neighbour
        {4000, 2},             // 2.5
        {800, 12},             // 12.5
        {9, 1111},
    };
    for (const Case& c : cases) {
        headless::Reset();
        CloseDisplay();
        InitWindowed(640, 480);
        frameCounter = 0;
        framesPerSecond = 0;
        const uint32_t start = timeGetTime();
        // Opening the display has to leave the time base at the current clock, or the elapsed
        // times below would be measured from somewhere else.
        ASSERT_EQ(uint32_t(fpsLastTime), start);
        PresentFrames(8);
        headless::SetClock(start + c.elapsed);
        EXPECT_EQ(framesPerSecond, 0) << "no figure before the ninth frame";
        PresentFrame(false, false);
        EXPECT_EQ(framesPerSecond, c.figure) << c.elapsed << " ms";
        EXPECT_EQ(frameCounter, 0);
        EXPECT_EQ(uint32_t(fpsLastTime), start + c.elapsed);
    }
}

TEST_F(Present, FrameRateKeepsItsFigureWhenNoTimePassedAndSurvivesTheWrap) {
    framesPerSecond = 42;
    frameCounter = 0;
    // The clock stands still, so the elapsed time is 0 and cannot be divided by: the old figure
    // stays, but the count still starts again.
    PresentFrames(9);
    EXPECT_EQ(framesPerSecond, 42);
    EXPECT_EQ(frameCounter, 0);

    // Nine frames straddling the wrap of the counter: 200 ms.
    headless::SetClock(0xFFFFFF9Cu); // 100 ms before the wrap
    fpsLastTime = int32_t(timeGetTime());
    PresentFrames(8);
    // Unsigned subtraction carries over the wrap: 100 - 0xFFFFFF9C is 200, and 10000 / 200 = 50.
    headless::SetClock(100);
    PresentFrame(false, false);
    EXPECT_EQ(framesPerSecond, 50);
}

TEST_F(Present, WindowedFrameIsShownAndAFailedOneIsDropped) {
    backBuffer->ColorFill(nullptr, 0x1234);
    PresentFrame(false, false);
    EXPECT_EQ(headless::FrameCount(), 1);
    EXPECT_EQ(headless::LastFrame()[0], 0x1234);

    backBuffer->ColorFill(nullptr, 0x4321);
    // The failure is armed for one present only, so a second try would succeed and raise
    // FrameCount to 2. Staying at 1 shows that windowed mode does not retry.
    headless::FailNextPresent(DDERR_WASSTILLDRAWING);
    PresentFrame(false, false);
    EXPECT_EQ(headless::FrameCount(), 1);
    EXPECT_EQ(headless::LastFrame()[0], 0x1234);
    EXPECT_EQ(frameCounter, 2); // a dropped frame still counts towards the figure
}

TEST_F(Present, FullScreenRecoversFromALostSurfaceAndRetriesOtherFailures) {
    CloseDisplay();
    InitFullScreen(640, 480, 16, false);
    ASSERT_TRUE(displayFullScreen);

    backBuffer->ColorFill(nullptr, 0x00FF);
    headless::FailNextPresent(DDERR_SURFACELOST);
    PresentFrame(false, false);
    EXPECT_EQ(headless::RestoreCount(), 1);
    EXPECT_EQ(headless::FrameCount(), 0) << "the frame of the lost surface is not shown";

    PresentFrame(false, false);
    EXPECT_EQ(headless::FrameCount(), 1);
    // This is the last pixel of the frame. The back buffer was not filled again after the restore,
    // so its picture has to outlast the lost present.
    EXPECT_EQ(headless::LastFrame()[640 * 480 - 1], 0x00FF);

    backBuffer->ColorFill(nullptr, 0x0F00);
    headless::FailNextPresent(DDERR_WASSTILLDRAWING);
    PresentFrame(false, false);
    EXPECT_EQ(headless::FrameCount(), 2) << "another failure is retried";
    EXPECT_EQ(headless::LastFrame()[0], 0x0F00);
    EXPECT_EQ(headless::RestoreCount(), 1);
}

TEST_F(Present, CloseRequestEndsThePresentingLoop) {
    headless::RequestClose();
    // The readout path does not pump messages ...
    PresentFrame(true, false);
    // ... the plain one does, and the request ends the loop there.
    headless::RequestClose();
    EXPECT_THROW(PresentFrame(false, false), WindowClosed);
    headless::RequestClose();
    EXPECT_THROW(PumpMessages(), WindowClosed);
    // The throw used the request up, so a second pump finds nothing. That is also why each
    // throwing call above has its own RequestClose.
    EXPECT_NO_THROW(PumpMessages());
}

TEST_F(Present, VerticalBlankWaitIdlesToTheNextSixtieth) {
    headless::SetClock(1000);
    PresentFrame(false, true);
    // A sixtieth of a second is 16.67 ms, so the wait from 1000 ends at 1016.67, which a clock of
    // whole milliseconds first reaches at 1017.
    EXPECT_EQ(timeGetTime(), 1017u); // 1016.67 rounded up
    PresentFrame(false, false);
    EXPECT_EQ(timeGetTime(), 1017u);
}

TEST_F(Present, DelayWaitsPastItsTimeWithoutPumping) {
    // The wait ends once more than ms have passed, hence 3001 for 3000 and 1 for 0. For -5 an
    // elapsed time of 0 is already past it, so nothing is waited.
    struct Case {
        int32_t ms;
        uint32_t waited;
    } cases[] = {{3000, 3001}, {0, 1}, {13, 14}, {-5, 0}};
    for (const Case& c : cases) {
        // This is 256 ms before the wrap, so of these cases only the 3000 ms one crosses it.
        headless::SetClock(0xFFFFFF00u); // across the wrap too
        headless::RequestClose();
        const uint32_t t0 = timeGetTime();
        Delay(c.ms);
        EXPECT_EQ(timeGetTime() - t0, c.waited) << c.ms;
        EXPECT_TRUE(host::CloseRequested()) << "Delay handled a message";
    }
}

TEST_F(Present, ReadoutDrawsTheFigureWithAShadow) {
    backBuffer->ColorFill(nullptr, 0x1111);
    framesPerSecond = 66;
    PresentFrame(true, false);
    int white = 0, black = 0;
    for (int y = 440; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint16_t p = backBuffer->GetPixel(x, y);
            if (p == 0xFFFF) {
                ++white;
                EXPECT_GE(x, 10);
                EXPECT_GE(y, 450);
            } else if (p == 0) {
                ++black;
            } else {
                // Only pure white, pure black and the untouched background may occur, so glyph
                // edges must not be blended.
                EXPECT_EQ(p, 0x1111);
            }
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(black, 20);
    // Different figures give different pictures.
    const std::vector<uint16_t> first = headless::LastFrame();
    // Wiping the first text leaves the changed digits as the only reason for the two frames to
    // differ.
    backBuffer->ColorFill(nullptr, 0x1111);
    framesPerSecond = 67;
    PresentFrame(true, false);
    EXPECT_NE(headless::LastFrame(), first);
}

TEST_F(Present, TextWithoutADisplayIsAnErrorExit) {
    CloseDisplay();
    try {
        DrawShadowText(10, 10, "FPS: 066.00", 0xFFFFFF, 14, false, false, true, 0);
        FAIL() << "no error exit";
    } catch (const ProcessEnd& end) {
        EXPECT_EQ(end.status, 1);
    }
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0], "Error: " + std::to_string(DDERR_GENERIC) +
                                               " | No surface to draw the text on | Attempt:");
}

TEST_F(Present, OpeningAndClosingTheDisplay) {
    EXPECT_EQ(backBuffer->Width(), 640);
    EXPECT_EQ(backBuffer->Height(), 480);
    EXPECT_EQ(screenWidth, 640);
    EXPECT_EQ(screenHeight, 480);
    EXPECT_EQ(screenBpp, 0);
    EXPECT_FALSE(displayFullScreen);
    EXPECT_TRUE(ropBlendSupported);

    AddSprite(2, 2, [](int, int) { return uint16_t(1); });
    CloseDisplay();
    EXPECT_EQ(backBuffer, nullptr);
    EXPECT_TRUE(spriteTable.empty());
    EXPECT_EQ(lastSprite, -1);
    EXPECT_NO_THROW(CloseDisplay()); // nothing open: nothing to do

    ShowMainWindow(true);
    EXPECT_TRUE(headless::WindowOpen());
    EXPECT_TRUE(headless::WindowFullScreen());
    EXPECT_EQ(headless::WindowTitle(), "Zorvane");
    InitFullScreen(640, 480, 16, false);
    EXPECT_EQ(screenBpp, 16);
    // Without a sprite in the table, the check after reopening would pass by itself.
    AddSprite(2, 2, [](int, int) { return uint16_t(1); });
    InitFullScreen(640, 480, 16, false); // opening again empties the sprite table
    EXPECT_EQ(lastSprite, -1);
    CloseDisplay();
    EXPECT_FALSE(headless::WindowOpen()) << "leaving full screen gives the desktop back";
}

} // namespace
