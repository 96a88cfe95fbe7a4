// The headless host: its virtual clock, script, latched input, trace and
// message boxes, and a whole scripted run of zorvane-headless repeated.
#include "platform/host/host.h"
#include "platform/Direct_Input.h"
#include "platform/PlatformError.h"
#include "platform/host/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The headless host's state outlives a single test, so each one resets it before and after and can
// count on known values, such as a clock at 1000000.
class HostTest : public testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
    void TearDown() override { headless::Reset(); }

    static void PresentBlack() {
        static std::vector<uint16_t> frame(640 * 480, 0);
        ASSERT_EQ(host::Present(frame.data(), 640, 480, 640), DD_OK);
    }
    // Reading the keyboard also clears latched presses, so two calls in a row can differ after a
    // short tap.
    static bool Held(int scanCode) {
        uint8_t keys[256];
        host::ReadKeyboard(keys);
        return keys[scanCode] == 0x80;
    }
};

TEST_F(HostTest, ClockAdvancesOnlyWhenIdling) {
    EXPECT_EQ(host::Milliseconds(), 1000000u);
    EXPECT_EQ(host::Milliseconds(), 1000000u);
    host::Idle();
    EXPECT_EQ(host::Milliseconds(), 1000001u);
    // The counter is 32 bits wide, so one millisecond after its largest value it is 0.
    headless::SetClock(0xFFFFFFFFu);
    host::Idle();
    EXPECT_EQ(host::Milliseconds(), 0u);
}

TEST_F(HostTest, VerticalBlankWaitsForTheNextSixtiethOfASecond) {
    // Boundaries at 1000000 ms (exact), 1000016.67, 1000033.33, ...
    struct Case {
        uint32_t from, to;
    } cases[] = {{1000000, 1000017},
                 {1000001, 1000017},
                 {1000016, 1000017},
                 {1000017, 1000034},
                 {1000033, 1000034},
                 {1000034, 1000050},
                 {0, 17},
                 {0xFFFFFFF0u, 0xFFFFFFF4u},
                 {0xFFFFFFFFu, 4}};
    // The wait ends on the first whole millisecond at or after the next boundary, and a start
    // exactly on one waits a full period: 1000000 goes to 1000017. The boundaries carry on across
    // the wrap: after 4294967295 (0xFFFFFFFF) the next is 4294967300, which is 4 in 32 bits.
    for (const Case& c : cases) {
        headless::SetClock(c.from);
        host::WaitVerticalBlank();
        EXPECT_EQ(host::Milliseconds(), c.to) << "from " << c.from;
    }
}

TEST_F(HostTest, TimeOfDayFollowsTheClockAndWrapsAtMidnight) {
    EXPECT_EQ(host::SecondsOfDay(), 43200);
    // Still within the same second; the single Idle after the next check completes it.
    for (int i = 0; i < 999; ++i)
        host::Idle();
    EXPECT_EQ(host::SecondsOfDay(), 43200);
    host::Idle();
    EXPECT_EQ(host::SecondsOfDay(), 43201);
    headless::SetDaytime(86399);
    headless::SetClock(5); // setting the counter does not move the time of day
    EXPECT_EQ(host::SecondsOfDay(), 86399);
    // 86399 is the last second of a day, so one more gives 0, not 86400.
    for (int i = 0; i < 1000; ++i)
        host::Idle();
    EXPECT_EQ(host::SecondsOfDay(), 0);
}

TEST_F(HostTest, MalformedScriptLinesAreNamed) {
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"1 jump", "line 1"},
        {"# fine\n\n2 down", "line 3"},
        {"x down esc", "line 1"},
        {"-1 down esc", "line 1"},
        {"1 down esc\n2 down shift", "line 2"},
        {"1 down 256", "line 1"},
        {"1 move", "line 1"},
        {"1 move 3x", "line 1"},
        {"1 close now", "line 1"},
        {"1 up left right", "line 1"},
    };
    for (const Case& c : cases) {
        try {
            headless::LoadScript(c.script);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST_F(HostTest, ScriptKeysMapToScanCodes) {
    struct Case {
        const char* key;
        int scanCode;
    } cases[] = {{"esc", 1},     {"enter", 28}, {"backspace", 14}, {"space", 57}, {"lshift", 42},
                 {"rshift", 54}, {"q", 16},     {"p", 25},         {"a", 30},     {"l", 38},
                 {"z", 44},      {"m", 50},     {"1", 2},          {"9", 10},     {"0", 11},
                 {"kp7", 71},    {"kp5", 76},   {"kp3", 81},       {"kp0", 82},   {"57", 57},
                 {"01", 1},      {"255", 255}};
    // A single digit is the key with that label, so "1" is scan code 2, while longer numbers are
    // scan codes themselves: "01" is 1.
    for (const Case& c : cases) {
        headless::Reset();
        // A line for frame 0 acts while the script loads, so the key is down before any frame is
        // presented.
        headless::LoadScript(std::string("0 down ") + c.key);
        EXPECT_TRUE(Held(c.scanCode)) << c.key;
    }
}

TEST_F(HostTest, ScriptActsRightAfterItsFramePresented) {
    // Lines need not stand in frame order, and moves of one frame add up: -5 and 7 give 2. Here
    // "left" is the mouse button, not an arrow key.
    headless::LoadScript("# a comment line\n"
                         "0 down a   # before anything runs\n"
                         "2 up a\n"
                         "2 down left\n"
                         "1 move -5\n"
                         "1 move 7\n"
                         "3 close\n");
    ASSERT_TRUE(host::AcquireMouse());
    EXPECT_TRUE(Held(30));
    int32_t dx, dy;
    uint8_t buttons[4];
    PresentBlack(); // frame 1
    ASSERT_TRUE(host::ReadMouse(dx, dy, buttons));
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(buttons[0], 0);
    EXPECT_TRUE(Held(30));
    PresentBlack(); // frame 2
    // The release shows at once because the earlier reads already used up the latched press.
    EXPECT_FALSE(Held(30));
    ASSERT_TRUE(host::ReadMouse(dx, dy, buttons));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(buttons[0], 0x80);
    EXPECT_FALSE(host::CloseRequested());
    PresentBlack(); // frame 3
    EXPECT_TRUE(host::CloseRequested());
    EXPECT_FALSE(host::CloseRequested()); // one request, reported once
}

// Plain up-or-down state would lose a press that ends before the next read. The latch reports it
// down for one read, then the true state returns.
TEST_F(HostTest, ShortPressesAreLatchedUntilRead) {
    headless::KeyDown(Scan::Esc);
    headless::KeyUp(Scan::Esc);
    ASSERT_TRUE(host::AcquireMouse());
    headless::MouseButton(0, true);
    headless::MouseButton(0, false);
    EXPECT_TRUE(Held(Scan::Esc));
    EXPECT_FALSE(Held(Scan::Esc));
    int32_t dx, dy;
    uint8_t buttons[4];
    ASSERT_TRUE(host::ReadMouse(dx, dy, buttons));
    EXPECT_EQ(buttons[0], 0x80);
    ASSERT_TRUE(host::ReadMouse(dx, dy, buttons));
    EXPECT_EQ(buttons[0], 0);
}

// The limit counts presented frames, and the last of them is still shown before the close is
// requested.
TEST_F(HostTest, UntilClosesAfterItsFrame) {
    headless::SetUntil(2);
    PresentBlack();
    EXPECT_FALSE(host::CloseRequested());
    PresentBlack();
    EXPECT_TRUE(host::CloseRequested());
}

TEST_F(HostTest, TraceNamesFrameTimeSceneAndFields) {
    headless::KeepTrace(true);
    PresentBlack();
    // Takes effect from the next presented frame. The fields are appended as they stand, so they
    // bring their own leading space.
    host::SetTrace("title", " top=3");
    host::Idle();
    PresentBlack();
    host::SetTrace("game", "");
    PresentBlack();
    ASSERT_EQ(headless::TraceLines().size(), 3u);
    EXPECT_EQ(headless::TraceLines()[0], "frame=1 t=1000000 scene=-");
    EXPECT_EQ(headless::TraceLines()[1], "frame=2 t=1000001 scene=title top=3");
    EXPECT_EQ(headless::TraceLines()[2], "frame=3 t=1000001 scene=game");
}

TEST_F(HostTest, FailedPresentShowsNothing) {
    // One Present uses the failure up. It neither counts a frame nor replaces the last picture,
    // which is black until something is shown.
    headless::FailNextPresent(DDERR_SURFACELOST);
    std::vector<uint16_t> frame(640 * 480, 0x1234);
    EXPECT_EQ(host::Present(frame.data(), 640, 480, 640), DDERR_SURFACELOST);
    EXPECT_EQ(headless::FrameCount(), 0);
    EXPECT_EQ(headless::LastFrame()[0], 0);
    EXPECT_EQ(host::Present(frame.data(), 640, 480, 640), DD_OK);
    EXPECT_EQ(headless::FrameCount(), 1);
    EXPECT_EQ(headless::LastFrame()[0], 0x1234);
}

// A frame is copied for LastFrame only while frames are kept: zorvane-headless
// stops keeping them, a Reset keeps them again. Frames are counted either way.
TEST_F(HostTest, FramesAreKeptOnlyWhenAsked) {
    // A pitch wider than the picture: only each row's own pixels are kept.
    std::vector<uint16_t> pitched(3 * 2, 0x7777);
    // With width 2 and pitch 3, the rows lie at 0, 1 and 3, 4. The 0x7777 left at 2 and 5 is
    // padding and must not reach LastFrame.
    pitched[0] = 1, pitched[1] = 2, pitched[3] = 3, pitched[4] = 4;
    ASSERT_EQ(host::Present(pitched.data(), 2, 2, 3), DD_OK);
    EXPECT_EQ(headless::LastFrame(), (std::vector<uint16_t>{1, 2, 3, 4}));

    std::vector<uint16_t> frame(640 * 480, 0x1234);
    ASSERT_EQ(host::Present(frame.data(), 640, 480, 640), DD_OK);
    EXPECT_EQ(headless::LastFrame(), frame);

    std::vector<std::string> words = {"zorvane-headless"};
    std::vector<char*> argv = {words[0].data()};
    // The program's name alone is enough to stop the keeping: LastFrame stays at the second
    // picture while the count goes on to 3.
    host::Start(1, argv.data());
    headless::KeepTrace(true);
    std::vector<uint16_t> other(640 * 480, 0x4321);
    ASSERT_EQ(host::Present(other.data(), 640, 480, 640), DD_OK);
    EXPECT_EQ(headless::LastFrame(), frame);
    EXPECT_EQ(headless::FrameCount(), 3);
    EXPECT_EQ(headless::TraceLines().size(), 1u);

    headless::Reset();
    ASSERT_EQ(host::Present(other.data(), 640, 480, 640), DD_OK);
    EXPECT_EQ(headless::LastFrame(), other);
}

TEST_F(HostTest, MessageBoxIsOneLine) {
    testing::internal::CaptureStderr();
    // A carriage return with its line feed is one break, not two, so both kinds become a single
    // bar.
    host::MessageBox("Invalid Wave", "first\r\nsecond\nthird");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "message box: Invalid Wave: first | second | third\n");
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0], "Invalid Wave: first | second | third");
}

TEST_F(HostTest, StartTakesOnlyTheHostsOptions) {
    std::string script = testing::TempDir() + "host_start_script.txt";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Start reads it.
    std::ofstream(script) << "0 down esc\n";
    std::vector<std::string> words = {
        "zorvane-headless", "--clock", "5", "-FS",      "--daytime", "100",
        "--script",         script,    "x", "--until=9"};
    std::vector<char*> argv;
    // By reference, because argv must point into the strings held by words; pointers into copies
    // would dangle.
    for (std::string& w : words)
        argv.push_back(w.data());
    // A value may follow as the next word or after an equals sign. The program's name is dropped
    // and words the host does not know come back in order.
    std::vector<std::string> rest = host::Start(int(argv.size()), argv.data());
    EXPECT_EQ(rest, (std::vector<std::string>{"-FS", "x"}));
    EXPECT_EQ(host::Milliseconds(), 5u);
    EXPECT_EQ(host::SecondsOfDay(), 100);
    EXPECT_TRUE(Held(Scan::Esc));

    // In turn: an option without its value, a value that is not a number, a screenshot without a
    // file, and a script that cannot be opened.
    for (std::vector<std::string> bad : {std::vector<std::string>{"z", "--clock"},
                                         {"z", "--clock", "ten"},
                                         {"z", "--screenshot", "5"},
                                         {"z", "--script", "/nonexistent/script"}}) {
        std::vector<char*> a;
        for (std::string& w : bad)
            a.push_back(w.data());
        EXPECT_THROW(host::Start(int(a.size()), a.data()), std::invalid_argument) << bad[1];
    }
}

TEST_F(HostTest, ScreenshotIsA24BitBmp) {
    std::string path = testing::TempDir() + "host_shot.bmp";
    // Each channel is widened to 8 bits by repeating its top bits below, so full stays full.
    // 0x8410 holds 16, 32 and 16: 16 becomes 128 + 4 = 132, and the six-bit 32 becomes 128 + 2 =
    // 130.
    const uint16_t pixels[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410}; // 3 x 2
    ASSERT_TRUE(headless::WriteBmp(path, pixels, 3, 2, 3));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Headers of 14 + 40 bytes, then two rows of 3 x 3 = 9 bytes, each padded to 12.
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    auto u8 = [&](size_t i) { return uint8_t(bytes[i]); };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u8(28), 24);
    // Bottom row first, blue-green-red, rows padded to 4 bytes.
    const uint8_t expected[] = {255, 255, 255, 0, 0,   0, 132, 130, 132, 0, 0, 0,
                                0,   0,   255, 0, 255, 0, 255, 0,   0,   0, 0, 0};
    for (size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ(u8(54 + i), expected[i]) << i;
}

// ---- a whole run, twice ----
std::string ReadAll(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so callers must check more than
    // equality.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each run is a process of its own, so dependence on real time or chance would show as a
// difference in the trace or the picture.
TEST(HeadlessRun, TwoRunsOfOneScriptAreIdentical) {
    const std::string exe = std::string(ZORVANE_BUILD_DIR) + "/zorvane-headless";
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build zorvane-headless first";
    const std::string dir = testing::TempDir() + "headless_run/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "script.txt") << "# move about and fire\n"
                                         "0 move 0\n"
                                         "20 down left\n"
                                         "22 up left\n"
                                         "30 move 40\n"
                                         "60 move -25\n"
                                         "90 down space\n"
                                         "91 up space\n";
    for (int run : {1, 2}) {
        std::string n = std::to_string(run);
        // The picture is taken at frame 120, after the script's last line at 91 and before the end
        // at 150.
        std::string cmd = "'" + exe + "' --script '" + dir + "script.txt' --trace '" + dir +
                          "trace" + n + ".txt' --screenshot 120='" + dir + "shot" + n +
                          ".bmp' --until 150 > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string trace = ReadAll(dir + "trace1.txt");
    EXPECT_EQ(trace, ReadAll(dir + "trace2.txt"));
    // One line a frame; this also rules out two empty traces, which would compare equal.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 150);
    EXPECT_EQ(trace.rfind("frame=1 t=", 0), 0u);
    EXPECT_NE(trace.find("\nframe=150 t="), std::string::npos);
    std::string shot = ReadAll(dir + "shot1.bmp");
    // A row is 640 x 3 = 1920 bytes, already a multiple of 4, so nothing is padded.
    EXPECT_EQ(shot.size(), 54u + 640 * 480 * 3);
    EXPECT_EQ(shot, ReadAll(dir + "shot2.bmp"));
}

} // namespace
