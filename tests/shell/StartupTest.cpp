// Start-up and the stop order under the headless host: the display mode the
// command line picks, a window close from the first frames, and a missing
// sound device.
#include "platform/DirectDraw.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/host/headless.h"
#include "shell/Form1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class StartupTest : public testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
    void TearDown() override { headless::Reset(); }

    // Runs Form_Load until the window is closed after `frames` frames, then
    // the close handler; returns the process's exit status.
    static int RunUntilClosed(const std::vector<std::string>& args, int32_t frames) {
        headless::SetUntil(frames);
        try {
            try {
                Form_Load(args);
            } catch (const WindowClosed&) {
                Form_Unload();
            }
        } catch (const ProcessEnd& end) {
            return end.status;
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
};

TEST_F(StartupTest, FullScreenWhereverTheArgumentsSayFs) {
    struct Case {
        std::vector<std::string> args;
        bool fullScreen;
    } cases[] = {
        {{}, false},          {{"-fs"}, true},
        {{"-FS"}, true},      {{"x", "--Fsck"}, true}, // the three characters inside a longer word
        {{"fs"}, false},      {{"-f", "s"}, false},
        {{"-window"}, false},
    };
    for (const Case& c : cases) {
        headless::Reset();
        EXPECT_EQ(RunUntilClosed(c.args, 1), 0);
        EXPECT_EQ(fullScreen, c.fullScreen) << (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(displayFullScreen, c.fullScreen); // the display was opened in that mode
    }
}

TEST_F(StartupTest, WindowCloseRunsTheStopOrder) {
    EXPECT_EQ(RunUntilClosed({}, 3), 0);
    EXPECT_TRUE(quitRequested);
    EXPECT_FALSE(headless::AudioOpen());
    EXPECT_FALSE(headless::MouseAcquired());
    EXPECT_EQ(headless::FrameCount(), 3);
}

TEST_F(StartupTest, WithoutSoundTheGamePlaysOnAndSaysSo) {
    headless::SetAudioAvailable(false);
    testing::internal::CaptureStderr();
    int status = RunUntilClosed({}, 5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::FrameCount(), 5);
    EXPECT_NE(err.find("sound is off"), std::string::npos) << err;
}

} // namespace
