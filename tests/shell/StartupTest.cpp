// Start-up and the stop order under the headless host: the display mode the
// command line picks, a window close from the first frames, a missing sound
// device; and the game that cannot start: no archive, no display.
#include "platform/DirectDraw.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "shell/Form1.h"

#include "shell/ModMisc.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The StartupTest cases run the whole program inside this process: the headless host closes the
// window after a set number of frames, WindowClosed leads to Form_Unload, and the ProcessEnd that
// follows carries the exit status. The host's state is global, so it is reset around each test.
// The GameArchive cases need no fixture: one asks GameArchiveProblem directly about files it
// makes, the other two start a built program with RunCommand and check its exit status and stderr.
class StartupTest : public testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
    void TearDown() override { headless::Reset(); }

    // Runs Form_Load until the window is closed after `frames` frames, then
    // the close handler; returns the process's exit status.
    static int RunUntilClosed(const std::vector<std::string>& args, int32_t frames) {
        headless::SetUntil(frames);
        // Two levels are needed: Form_Unload runs inside a handler, and what a handler throws is
        // not caught by the other handlers of the same try. The outer one also catches a
        // ProcessEnd that comes straight from Form_Load.
        try {
            try {
                Form_Load(args);
            } catch (const WindowClosed&) {
                Form_Unload();
            }
        } catch (const ProcessEnd& end) {
            return end.status;
        }
        // Reached when Form_Load or Form_Unload simply returns. The -1 matches no status the tests
        // expect.
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
};

TEST_F(StartupTest, FullScreenWhereverTheArgumentsSayFs) {
    // "--Fsck" counts because, case aside, it holds "-fs" from its second character. "-f" and "s"
    // would make "-fs" only if joined, so each argument is looked at by itself.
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
        // SetUp runs once for the whole table, so each row clears the frames and state of the row
        // before.
        headless::Reset();
        EXPECT_EQ(RunUntilClosed(c.args, 1), 0);
        // back() on an empty vector is undefined, hence the test for the row without arguments.
        EXPECT_EQ(fullScreen, c.fullScreen) << (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(displayFullScreen, c.fullScreen); // the display was opened in that mode
    }
}

TEST_F(StartupTest, WindowCloseRunsTheStopOrder) {
    EXPECT_EQ(RunUntilClosed({}, 3), 0);
    EXPECT_TRUE(quitRequested);
    EXPECT_FALSE(headless::AudioOpen());
    EXPECT_FALSE(headless::MouseAcquired());
    // Still 3 after Form_Unload: stopping shows no further frame.
    EXPECT_EQ(headless::FrameCount(), 3);
}

TEST_F(StartupTest, WithoutSoundTheGamePlaysOnAndSaysSo) {
    // Has to come before Form_Load runs, as the start-up happens there.
    headless::SetAudioAvailable(false);
    testing::internal::CaptureStderr();
    int status = RunUntilClosed({}, 5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::FrameCount(), 5);
    EXPECT_NE(err.find("sound is off"), std::string::npos) << err;
}

// Runs a command with stderr caught; returns its exit status and stderr.
std::pair<int, std::string> RunCommand(const std::string& command) {
    const ScratchFolder scratch("startup-stderr");
    const std::string err = scratch / "stderr.txt";
    const int status = std::system((command + " 2>'" + err + "' >/dev/null").c_str());
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(GameArchive, WhatMakesADataLibUnplayable) {
    namespace fs = std::filesystem;
    const ScratchFolder scratch("archive");
    const fs::path dir = scratch.path();
    const fs::path lib = dir / "data.lib";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* problem; // the end of the sentence after the path
    } cases[] = {
        {"missing", [] {}, " is missing"},
        {"a folder", [&] { fs::create_directory(lib); }, " is not a regular file"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(lib.c_str(), 0600), 0); }, " is not a regular file"},
        {"not an archive", [&] { std::ofstream(lib) << "not an archive at all"; },
         " is not a valid archive"},
        {"an empty archive",
         [&] { std::ofstream(lib, std::ios::binary) << std::string("KvarLib\0\x01\0\0\0\0", 13); },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lib);
        c.make();
        const std::string problem = c.problem;
        EXPECT_EQ(GameArchiveProblem(lib.string()), problem.empty() ? "" : lib.string() + problem);
    }
}

TEST(GameArchive, TheGameWithoutItsArchiveSaysWhereItLookedAndEnds) {
    // The headless game copied alone into a folder of its own.
    namespace fs = std::filesystem;
    const ScratchFolder scratch("alone");
    const fs::path dir = scratch.path();
    fs::copy_file(ZORVANE_BUILD_DIR "/zorvane-headless", dir / "zorvane-headless",
                  fs::copy_options::overwrite_existing);
    const auto [status, err] = RunCommand((dir / "zorvane-headless").string() + " --until 300");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "message box: Zorvane: Zorvane cannot start: " + (dir / "data.lib").string() +
                       " is missing.\n");
}

// No display at all, and a display named that is not there: either is said
// in one line, naming what was asked for, and the game ends with status 1.
TEST(GameArchive, NoDisplayIsSaidPlainly) {
    const std::string game = ZORVANE_BUILD_DIR "/zorvane";
    if (!std::filesystem::exists(game)) GTEST_SKIP() << "the window game is not built";
    // An X display on a loopback port nobody listens on (6000 + 59000):
    // nothing of the machine's own displays is looked at.
    const std::string gone = "127.0.0.1:59000";
    const struct {
        std::string environment;
        std::string said;
    } cases[] = {
        {"-u DISPLAY -u WAYLAND_DISPLAY",
         "zorvane: no display (is DISPLAY or WAYLAND_DISPLAY set?)"},
        {"-u WAYLAND_DISPLAY DISPLAY=" + gone,
         "zorvane: cannot open the display DISPLAY=" + gone + " (is the X server running?)"},
        {"-u DISPLAY WAYLAND_DISPLAY=zorvane-none",
         "zorvane: cannot open the display WAYLAND_DISPLAY=zorvane-none (is the Wayland "
         "compositor running?)"},
    };
    for (const auto& c : cases) {
        // Under the sanitizers, leaks are left to the headless tests: the
        // display libraries keep allocations even when they fail.
        const auto [status, err] = RunCommand(
            "env -u SDL_VIDEODRIVER " + c.environment +
            " XDG_RUNTIME_DIR=/nonexistent "
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" timeout 20 " +
            game);
        EXPECT_EQ(status, 1) << c.environment;
        EXPECT_EQ(err, c.said + "\n") << c.environment;
    }
}

} // namespace
