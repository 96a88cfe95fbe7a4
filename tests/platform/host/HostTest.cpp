// The headless host: its virtual clock, script, latched input, trace and
// message boxes, and a whole scripted run of zorvane-headless repeated.
#include "platform/host/host.h"
#include "platform/Direct_Input.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/clock.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

class HostTest : public testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
    void TearDown() override { headless::Reset(); }

    static void PresentBlack() {
        static std::vector<uint16_t> frame(640 * 480, 0);
        ASSERT_EQ(host::Present(frame.data(), 640, 480, 640), DD_OK);
    }
    static bool Held(int scanCode) {
        uint8_t keys[256];
        host::ReadKeyboard(keys);
        return keys[scanCode] == 0x80;
    }
    static int32_t ReadDx() {
        int32_t dx = 0, dy = 0;
        uint8_t buttons[4];
        host::ReadMouse(dx, dy, buttons);
        return dx;
    }
    static bool ButtonDown() {
        int32_t dx, dy;
        uint8_t buttons[4];
        return host::ReadMouse(dx, dy, buttons) && buttons[0] == 0x80;
    }
    static void IdleFor(int ms) {
        for (int i = 0; i < ms; ++i)
            host::Idle();
    }
    // The status the run ends with while idling for `ms`, -1 when it goes on.
    static int EndStatusWithin(int ms) {
        try {
            IdleFor(ms);
        } catch (const ProcessEnd& end) {
            return end.status;
        }
        return -1;
    }
};

TEST_F(HostTest, ClockAdvancesOnlyWhenIdling) {
    EXPECT_EQ(host::Milliseconds(), 1000000u);
    EXPECT_EQ(host::Milliseconds(), 1000000u);
    host::Idle();
    EXPECT_EQ(host::Milliseconds(), 1000001u);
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
    for (const Case& c : cases) {
        headless::SetClock(c.from);
        host::WaitVerticalBlank();
        EXPECT_EQ(host::Milliseconds(), c.to) << "from " << c.from;
    }
}

TEST_F(HostTest, TimeOfDayFollowsTheClockAndWrapsAtMidnight) {
    EXPECT_EQ(host::SecondsOfDay(), 43200);
    for (int i = 0; i < 999; ++i)
        host::Idle();
    EXPECT_EQ(host::SecondsOfDay(), 43200);
    host::Idle();
    EXPECT_EQ(host::SecondsOfDay(), 43201);
    headless::SetDaytime(86399);
    headless::SetClock(5); // setting the counter does not move the time of day
    EXPECT_EQ(host::SecondsOfDay(), 86399);
    for (int i = 0; i < 1000; ++i)
        host::Idle();
    EXPECT_EQ(host::SecondsOfDay(), 0);
}

TEST_F(HostTest, MalformedScriptLinesAreNamed) {
    struct Case {
        std::string script;
        const char* expected;
    } cases[] = {
        {"1 jump", "line 1"},
        {std::string("1\0 down esc", 11), "line 1"}, // the number is the whole word
        {"# fine\n\n2 down", "line 3"},
        {"x down esc", "line 1"},
        {"-1 down esc", "line 1"},
        {"1 down esc\n2 down shift", "line 2"},
        {"1 down 256", "line 1"},
        {"1 move", "line 1"},
        {"1 move 3x", "line 1"},
        {"1 close now", "line 1"},
        {"1 up left right", "line 1"},
        {"1 focus", "line 1"},
        {"1 focus away", "line 1"},
        {"1 move --5", "line 1"},
        {"1 arrowup", "line 1"},
        {"1 down arrow", "line 1"},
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

// A malformed line of megabytes is named, not echoed whole; a cut never
// splits a UTF-8 character.
TEST_F(HostTest, MessagesShowAtMost200CharactersOfAScript) {
    std::string e2;
    for (int i = 0; i < 150; ++i)
        e2 += "\xC3\xA9"; // é
    struct Case {
        std::string script, shown;
    } cases[] = {
        {"1 down " + std::string(10 << 20, 'x'), "'" + std::string(200, 'x') + "...'"},
        {"1 " + std::string(300, 'j'), "'" + std::string(200, 'j') + "...'"},
        {"1 jump " + e2, "\"1 jump " + e2.substr(0, 192) + "...\""},
    };
    for (const Case& c : cases) {
        try {
            headless::LoadScript(c.script);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            EXPECT_LT(what.size(), 500u);
            EXPECT_NE(what.find(c.shown), std::string::npos) << what;
        }
    }
}

TEST_F(HostTest, ScriptKeysMapToScanCodes) {
    struct Case {
        const char* key;
        int scanCode;
    } cases[] = {{"esc", 1},        {"enter", 28},      {"backspace", 14},   {"space", 57},
                 {"lshift", 42},    {"rshift", 54},     {"q", 16},           {"p", 25},
                 {"a", 30},         {"l", 38},          {"z", 44},           {"m", 50},
                 {"1", 2},          {"9", 10},          {"0", 11},           {"kp7", 71},
                 {"kp5", 76},       {"kp3", 81},        {"kp0", 82},         {"57", 57},
                 {"01", 1},         {"255", 255},       {"arrowleft", 0xCB}, {"arrowright", 0xCD},
                 {"arrowup", 0xC8}, {"arrowdown", 0xD0}};
    for (const Case& c : cases) {
        headless::Reset();
        headless::LoadScript(std::string("0 down ") + c.key);
        EXPECT_TRUE(Held(c.scanCode)) << c.key;
    }
}

TEST_F(HostTest, ScriptActsRightAfterItsFramePresented) {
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
    EXPECT_FALSE(Held(30));
    ASSERT_TRUE(host::ReadMouse(dx, dy, buttons));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(buttons[0], 0x80);
    EXPECT_FALSE(host::CloseRequested());
    PresentBlack(); // frame 3
    EXPECT_TRUE(host::CloseRequested());
    EXPECT_FALSE(host::CloseRequested()); // one request, reported once
}

TEST_F(HostTest, MotionAddsUpHeldAtTheEndsOfItsRange) {
    ASSERT_TRUE(host::AcquireMouse());
    struct Case {
        std::vector<int32_t> moves;
        int32_t dx;
    } cases[] = {
        {{-5, 7}, 2},
        {{INT32_MAX, 1}, INT32_MAX},
        {{INT32_MIN, -1}, INT32_MIN},
        {{INT32_MAX, INT32_MAX, INT32_MIN}, -1}, // held at the end, then back down
    };
    for (const Case& c : cases) {
        for (int32_t m : c.moves)
            headless::MouseMove(m);
        EXPECT_EQ(ReadDx(), c.dx) << c.moves.size() << " moves from " << c.moves[0];
    }
    // A script's motion beyond the range is held at its end too.
    struct ScriptCase {
        const char* script;
        int32_t dx;
    } scripts[] = {
        {"0 move 99999999999999999999999", INT32_MAX},
        {"0 move -2147483649", INT32_MIN},
        {"0 move 2147483647\n0 move 2147483647", INT32_MAX},
        {"0 move +12", 12},
    };
    for (const ScriptCase& c : scripts) {
        headless::LoadScript(c.script);
        EXPECT_EQ(ReadDx(), c.dx) << c.script;
    }
}

// The window losing the focus lets the mouse go; motion made meanwhile goes
// to the desktop, not to the game when it takes the mouse back.
TEST_F(HostTest, FocusOutLetsTheMouseGoAndItsMotionIsLost) {
    ASSERT_TRUE(host::AcquireMouse());
    headless::LoadScript("0 focus out\n0 move 100\n1 focus in\n1 move 8\n2 move 3\n");
    EXPECT_FALSE(host::WindowActive());
    EXPECT_FALSE(headless::MouseAcquired());
    EXPECT_FALSE(host::AcquireMouse());
    PresentBlack(); // frame 1
    EXPECT_TRUE(host::WindowActive());
    EXPECT_FALSE(headless::MouseAcquired());
    ASSERT_TRUE(host::AcquireMouse());
    EXPECT_EQ(ReadDx(), 0);
    PresentBlack(); // frame 2
    EXPECT_EQ(ReadDx(), 3);
}

// A loop that reads input without presenting (the table's wait for the button
// to come up) would never see the steps of later frames.
TEST_F(HostTest, AStalledRunTakesTheNextStepEveryFiveSecondsThenEnds) {
    ASSERT_TRUE(host::AcquireMouse());
    headless::LoadScript("0 down left\n3 up left\n9 down esc\n");
    IdleFor(3000);
    PresentBlack(); // frame 1: five seconds from here
    IdleFor(4999);
    EXPECT_TRUE(ButtonDown());
    IdleFor(1);
    EXPECT_FALSE(ButtonDown());
    IdleFor(4999);
    EXPECT_FALSE(Held(Scan::Esc));
    host::WaitVerticalBlank(); // the vertical-blank wait counts too
    EXPECT_TRUE(Held(Scan::Esc));
    testing::internal::CaptureStderr();
    const int status = EndStatusWithin(5000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no frame presented for 5 s"), std::string::npos) << err;
}

// A timed wait goes in one step only while nothing the game reads can change
// meanwhile: it still ends at the very millisecond a sound ends, a second of
// the time of day turns or the stalled-run watch takes a step, and it goes by
// the millisecond while a press is still to be read.
TEST_F(HostTest, ALongWaitEndsWhereWhatTheGameReadsChanges) {
    // The game's loop: the keys read, then a wait of `ms`, until `changed`;
    // the milliseconds it took.
    auto waitUntil = [](uint32_t ms, auto changed) {
        const uint32_t from = host::Milliseconds();
        for (int passes = 0; !changed() && passes < 100000; ++passes) {
            Held(0);
            host::IdleFor(ms);
        }
        return host::Milliseconds() - from;
    };

    // 1001 bytes of 16-bit mono at 22050 Hz: 501 samples, played out after 23 ms.
    ASSERT_TRUE(host::OpenAudio());
    const host::WaveFormat mono{1, 1, 22050, 44100, 2, 16};
    const std::vector<uint8_t> samples(1001, 0x80);
    const int sound = host::CreateAudioBuffer(mono, samples.data(), uint32_t(samples.size()));
    ASSERT_GE(sound, 0);
    host::PlayAudioBuffer(sound, false);
    EXPECT_EQ(waitUntil(13, [&] { return host::AudioBufferStatus(sound) == 0; }), 23u);

    headless::SetDaytime(100);
    EXPECT_EQ(waitUntil(700, [] { return host::SecondsOfDay() != 100; }), 1000u);

    // Nothing presented: the watch takes the step of frame 5 after five
    // seconds (which here end within a second of the time of day).
    IdleFor(300);
    headless::LoadScript("5 down a\n");
    EXPECT_EQ(waitUntil(3000, [] { return Held(30); }), 5000u);

    // A press not taken yet holds every wait to a millisecond; then each wait
    // goes whole.
    headless::KeyDown(31);
    EXPECT_EQ(waitUntil(13, [n = 0]() mutable { return ++n > 2; }), 2u);
    for (uint16_t press; host::NextKeyPress(press);) {
    }
    EXPECT_EQ(waitUntil(13, [n = 0]() mutable { return ++n > 2; }), 26u);
}

TEST_F(HostTest, OnlyScriptedRunsAreWatchedAndNeverPastTheirLastFrame) {
    EXPECT_EQ(EndStatusWithin(20000), -1); // a test may idle as long as it likes
    // Steps after the frame the run closes on would never come.
    headless::SetUntil(2);
    headless::LoadScript("2 down a\n3 down b\n");
    IdleFor(5000);
    EXPECT_TRUE(Held(30));
    testing::internal::CaptureStderr();
    EXPECT_EQ(EndStatusWithin(5000), 3);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Held(48));
}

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
    pitched[0] = 1, pitched[1] = 2, pitched[3] = 3, pitched[4] = 4;
    ASSERT_EQ(host::Present(pitched.data(), 2, 2, 3), DD_OK);
    EXPECT_EQ(headless::LastFrame(), (std::vector<uint16_t>{1, 2, 3, 4}));

    std::vector<uint16_t> frame(640 * 480, 0x1234);
    ASSERT_EQ(host::Present(frame.data(), 640, 480, 640), DD_OK);
    EXPECT_EQ(headless::LastFrame(), frame);

    std::vector<std::string> words = {"zorvane-headless"};
    std::vector<char*> argv = {words[0].data()};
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
    host::MessageBox("Invalid Wave", "first\r\nsecond\nthird");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "message box: Invalid Wave: first | second | third\n");
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0], "Invalid Wave: first | second | third");
}

TEST_F(HostTest, StartTakesOnlyTheHostsOptions) {
    const ScratchFolder scratch("host-start");
    std::string script = scratch / "script.txt";
    std::ofstream(script) << "0 down esc\n";
    std::vector<std::string> words = {
        "zorvane-headless", "--clock", "5", "-FS",       "--daytime", "100",      "--scale=2",
        "--script",         script,    "x", "--until=9", "--help",    "--version"};
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    std::vector<std::string> rest = host::Start(int(argv.size()), argv.data());
    EXPECT_EQ(rest, (std::vector<std::string>{"-FS", "x", "--help", "--version"}));
    EXPECT_EQ(host::Milliseconds(), 5u);
    EXPECT_EQ(host::SecondsOfDay(), 100);
    EXPECT_TRUE(Held(Scan::Esc));

    for (std::vector<std::string> bad : {std::vector<std::string>{"z", "--clock"},
                                         {"z", "--clock", "ten"},
                                         {"z", "--screenshot", "5"},
                                         {"z", "--script", "/nonexistent/script"},
                                         {"z", "--untill", "300"},
                                         {"z", "--untill=300"},
                                         {"z", "--"},
                                         {"z", "--until", "0"},
                                         {"z", "--until=-1"}}) {
        std::vector<char*> a;
        for (std::string& w : bad)
            a.push_back(w.data());
        EXPECT_THROW(host::Start(int(a.size()), a.data()), std::invalid_argument) << bad[1];
    }
}

// Only a regular file of at most 16 MB is read, and nothing waits for a
// writer that never comes.
TEST_F(HostTest, ScriptFileMustBeARegularFileOf16MBAtMost) {
    const ScratchFolder scratch("host-script");
    const std::string dir = scratch.path() + "/";
    const std::string fifo = dir + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dir + "exact.txt") << std::string(16 << 20, '\n');
    std::ofstream(dir + "over.txt") << std::string((16 << 20) + 1, '\n');
    struct Case {
        std::string path;
        const char* error; // nullptr: read
    } cases[] = {
        {"/dev/zero", "is not a regular file"},
        {fifo, "is not a regular file"},
        {dir, "is not a regular file"},
        {dir + "missing.txt", "cannot be read"},
        {dir + "over.txt", "is larger than 16 MB"},
        {dir + "exact.txt", nullptr},
    };
    for (Case& c : cases) {
        std::vector<std::string> words = {"z", "--script", c.path};
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        try {
            host::Start(int(argv.size()), argv.data());
            EXPECT_EQ(c.error, nullptr) << c.path;
        } catch (const std::invalid_argument& e) {
            ASSERT_NE(c.error, nullptr) << c.path << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST_F(HostTest, ScreenshotIsA24BitBmp) {
    const ScratchFolder scratch("host-shot");
    const std::string path = scratch / "shot.bmp";
    const uint16_t pixels[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410}; // 3 x 2
    ASSERT_TRUE(headless::WriteBmp(path, pixels, 3, 2, 3));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HeadlessRun, TwoRunsOfOneScriptAreIdentical) {
    const std::string exe = std::string(ZORVANE_BUILD_DIR) + "/zorvane-headless";
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build zorvane-headless first";
    const ScratchFolder scratch("headless-run");
    const std::string dir = scratch.path() + "/";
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
        std::string cmd = "'" + exe + "' --script '" + dir + "script.txt' --trace '" + dir +
                          "trace" + n + ".txt' --screenshot 120='" + dir + "shot" + n +
                          ".bmp' --until 150 > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string trace = ReadAll(dir + "trace1.txt");
    EXPECT_EQ(trace, ReadAll(dir + "trace2.txt"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 150);
    EXPECT_EQ(trace.rfind("frame=1 t=", 0), 0u);
    EXPECT_NE(trace.find("\nframe=150 t="), std::string::npos);
    std::string shot = ReadAll(dir + "shot1.bmp");
    EXPECT_EQ(shot.size(), 54u + 640 * 480 * 3);
    EXPECT_EQ(shot, ReadAll(dir + "shot2.bmp"));
}

// Every run ends by itself, and what the host cannot do ends it at once.
TEST(HeadlessRun, EveryRunEndsAndSaysWhy) {
    const std::string exe = std::string(ZORVANE_BUILD_DIR) + "/zorvane-headless";
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build zorvane-headless first";
    const ScratchFolder scratch("headless-ends");
    const std::string dir = scratch.path() + "/";
    // A game is started and lost standing still; frame 1200 falls in the
    // table that follows, and its click is let go three frames later, in the
    // table's wait for the button to come up, where no frame is shown.
    const std::string clickedAway = "100 down left\n101 up left\n1200 down left\n";
    struct Case {
        const char* what;
        std::string script; // "" for none
        std::string options;
        int status;
        std::string error; // in stderr
    } cases[] = {
        {"a release in the table's wait", clickedAway + "1203 up left\n", "--until 2000", 0, ""},
        {"no release ever", clickedAway, "--until 2000", 3, "no frame presented for 5 s"},
        {"until 0", "", "--until 0", 2, "--until"},
        {"until below 0", "", "--until=-3", 2, "--until"},
        {"a mistyped option", "", "--untill 300", 2, "unknown option '--untill'"},
        {"a full trace file", "", "--trace /dev/full --until 5", 1, "cannot write the trace"},
        {"a screenshot into a missing folder", "",
         "--screenshot 3='" + dir + "missing/shot.bmp' --until 5", 1,
         "cannot write the screenshot"},
        {"a script that is no file", "", "--script /dev/zero --until 5", 2,
         "is not a regular file"},
        {"the game's own options", "", "-fs --scale 2 --until 3", 0, ""},
    };
    for (const Case& c : cases) {
        // A run that hangs is stopped after a minute (status 124).
        std::string cmd = "timeout 60 '" + exe + "' " + c.options;
        if (!c.script.empty()) {
            std::ofstream(dir + "script.txt") << c.script;
            cmd += " --script '" + dir + "script.txt' --trace '" + dir + "trace.txt'";
        }
        cmd += " > /dev/null 2> '" + dir + "err.txt'";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.what;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.what;
        const std::string err = ReadAll(dir + "err.txt");
        EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
        if (c.status != 0) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
        if (c.script.empty()) continue;
        std::istringstream trace(ReadAll(dir + "trace.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(trace, line);)
            lines.push_back(line);
        ASSERT_GE(lines.size(), 1200u) << c.what;
        EXPECT_NE(lines[1199].find(" scene=table"), std::string::npos) << lines[1199];
        // Released, the table gives way to the title until the close; never
        // released, nothing is shown after the click.
        EXPECT_EQ(lines.size(), c.status == 0 ? 2000u : 1200u) << c.what;
        EXPECT_NE(lines.back().find(c.status == 0 ? " scene=title" : " scene=table"),
                  std::string::npos)
            << lines.back();
    }
}

} // namespace
