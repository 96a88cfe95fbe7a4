// The start-up intro under the headless host: the splash centred on black,
// held three seconds, then the background; black when nothing was loaded.
#include "shell/Intro.h"
#include "platform/DirectDraw.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "shell/Form1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t SplashColor = 0x07E0, BackgroundColor = 0x001F;
// Effect 15 with its closing step, then effect 5 (no closing step).
constexpr int32_t SplashFrames = 66, IntroFrames = SplashFrames + 11;

Sprite Filled(int32_t w, int32_t h, uint16_t color) {
    Sprite s{Rect{0, 0, w, h}, std::make_unique<Surface>(w, h), 0, 1, w, h};
    s.surface->ColorFill(nullptr, color);
    return s;
}

class IntroTest : public ::testing::Test {
  protected:
    // Called again for each case of a test: each begins with a fresh host.
    void SetUp() override {
        headless::Reset();
        InitWindowed(640, 480);
        backBuffer->ColorFill(nullptr, 0xFFFF); // whatever was on screen before
    }
    void LoadPictures() {
        spriteTable.push_back(Filled(640, 480, BackgroundColor));
        spriteTable.push_back(Filled(101, 51, SplashColor));
        lastSprite = 1;
        backgroundSprite = 0;
        introSprite = 1;
    }
    void TearDown() override {
        CloseWindowed();
        introSprite = backgroundSprite = 0;
    }
};

int CountPixels(const std::vector<uint16_t>& frame, uint16_t color) {
    int n = 0;
    for (uint16_t p : frame)
        n += p == color;
    return n;
}

TEST_F(IntroTest, SplashIsCentredOnBlackThenHeldBeforeTheBackground) {
    LoadPictures();
    headless::SetUntil(SplashFrames);
    EXPECT_THROW(PlayIntro(), WindowClosed);
    const std::vector<uint16_t>& frame = headless::LastFrame();
    // (640 - 101) div 2 = 269, (480 - 51) div 2 = 214
    EXPECT_EQ(frame[214 * 640 + 269], SplashColor);
    EXPECT_EQ(frame[(214 + 50) * 640 + 269 + 100], SplashColor);
    EXPECT_EQ(frame[213 * 640 + 269], 0);
    EXPECT_EQ(frame[214 * 640 + 268], 0);
    EXPECT_EQ(CountPixels(frame, SplashColor), 101 * 51);
    EXPECT_EQ(CountPixels(frame, 0), 640 * 480 - 101 * 51);
}

TEST_F(IntroTest, EndsOnTheBackgroundAfterTheHold) {
    LoadPictures();
    headless::KeepTrace(true);
    PlayIntro();
    EXPECT_EQ(headless::FrameCount(), IntroFrames);
    EXPECT_EQ(CountPixels(headless::LastFrame(), BackgroundColor), 640 * 480);
    const std::vector<std::string>& lines = headless::TraceLines();
    ASSERT_EQ(lines.size(), size_t(IntroFrames));
    // t= of the last splash frame and the first background frame
    const auto stamp = [](const std::string& line) {
        return std::stol(line.substr(line.find(" t=") + 3));
    };
    EXPECT_GE(stamp(lines[SplashFrames]) - stamp(lines[SplashFrames - 1]), 3000);
}

// The game loads its pictures while the intro's first frame shows: the frames
// are those of an intro whose pictures were there before it began.
TEST_F(IntroTest, PicturesLoadedWhileTheFirstFrameShowsGiveTheSameFrames) {
    KeepFrameDigests(true);
    LoadPictures();
    PlayIntro();
    const std::vector<uint64_t> loadedBefore = FrameDigests();
    TearDown();
    spriteTable.clear();
    SetUp();
    KeepFrameDigests(true);
    int32_t shownBefore = -1;
    PlayIntro([&] {
        shownBefore = headless::FrameCount();
        LoadPictures();
    });
    EXPECT_EQ(shownBefore, 1);
    EXPECT_EQ(FrameDigests(), loadedBefore);
    KeepFrameDigests(false);
}

// A missing data.lib leaves the sprite ids at 0 with no picture behind them.
TEST_F(IntroTest, WithoutPicturesItShowsBlack) {
    for (bool emptyTable : {true, false}) {
        SCOPED_TRACE(emptyTable ? "empty sprite table" : "sprite without a surface");
        SetUp();
        if (!emptyTable) {
            spriteTable.push_back(Sprite{Rect{0, 0, 0, 0}, nullptr, 0, 0, 0, 0});
            lastSprite = 0;
        }
        introSprite = 0;
        backgroundSprite = 0;
        PlayIntro();
        EXPECT_EQ(headless::FrameCount(), IntroFrames);
        EXPECT_EQ(CountPixels(headless::LastFrame(), 0), 640 * 480);
    }
}

} // namespace
