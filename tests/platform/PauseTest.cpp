// The pause and the keys that work in every scene, on the headless host: what
// holds the game and what lets it go, the clock and the sounds standing
// still, the picture shown meanwhile, and the volume keys.
#include "platform/Pause.h"

#include "DisplayFixture.h"

#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/Music.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "platform/Timing.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "platform/host/host.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr uint16_t Ink = Rgb565(255, 255, 0);
constexpr uint16_t Key = Rgb565(255, 0, 255);
constexpr uint16_t Ground = Rgb565(0, 0, 96);

std::string Field(const std::string& line, const std::string& key) {
    const std::string tag = " " + key + "=";
    const size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    const size_t from = at + tag.size();
    return line.substr(from, line.find(' ', from) - from);
}

class PauseTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        InitDirectInput();
        ASSERT_TRUE(InitDirectSound());
        // A font sheet of two styles whose letter, digit and sign cells are
        // solid ink.
        SetMessageFont(AddSprite(
            416, 64, [](int c, int r) { return c == 0 && r == 0 ? Key : Ink; }, true, Key, false));
        AllowPause(true);
        settings = Settings{};
        settingsFile.clear();
        headless::KeepTrace(true);
        backBuffer->ColorFill(nullptr, Ground);
    }
    void TearDown() override {
        AllowPause(false);
        SetMessageFont(-1);
        settings = Settings{};
        settingsFile.clear();
        CloseDirectSound();
        CloseDirectInput();
        DisplayTest::TearDown();
        headless::Reset();
    }

    // Frames of a paced loop, 13 ms of the game's clock apart, until frame
    // `last` has been shown.
    static void RunTo(int32_t last) {
        uint32_t stamp = 0;
        while (headless::FrameCount() < last) {
            if (!FrameDue(stamp)) continue;
            stamp = timeGetTime();
            host::SetTrace("play", "");
            PresentFrame(false, false);
        }
    }
    static std::vector<std::string> Scenes() {
        std::vector<std::string> out;
        for (const std::string& line : headless::TraceLines())
            out.push_back(Field(line, "scene"));
        return out;
    }
    // The first frame (1-based) of scene `scene`, 0 when there is none.
    static int First(const std::string& scene) {
        const auto scenes = Scenes();
        for (size_t i = 0; i < scenes.size(); ++i)
            if (scenes[i] == scene) return int(i) + 1;
        return 0;
    }
    static int Count(const std::string& scene) {
        const auto scenes = Scenes();
        return int(std::count(scenes.begin(), scenes.end(), scene));
    }
    static uint16_t Shown(int x, int y) { return headless::LastFrame()[size_t(y) * 640 + x]; }
    // Whether the cell at (x, y) of the last frame shows a letter.
    static bool Inked(int x, int y) { return Shown(x + 8, y + 8) == Ink; }
};

TEST_F(PauseTest, APauseHoldsTheClockTheSoundsAndThePictureTillPPressedAgain) {
    // A sound of 500 ms starts just before the pause, which lasts 60 frames
    // of 1/60 s: a second.
    const host::WaveFormat mono8{1, 1, 8000, 8000, 1, 8};
    std::vector<uint8_t> half(4000, 128);
    ++lastSound;
    soundBuffers.resize(size_t(lastSound) + 1);
    soundBuffers[size_t(lastSound)] = CreateSoundBuffer(mono8, half.data(), 4000);
    headless::LoadScript("3 down p\n3 up p\n63 down p\n63 up p\n");
    RunTo(2);
    PlaySound(lastSound, false);
    const uint32_t wallBefore = host::WallMilliseconds();
    RunTo(3);
    // PresentFrame came back once the pause was over.
    const auto lines = headless::TraceLines();
    ASSERT_EQ(lines.size(), 63u);
    const std::string held = Field(lines[2], "t");
    for (int f = 4; f <= 63; ++f) {
        EXPECT_EQ(Field(lines[size_t(f - 1)], "scene"), "pause") << f;
        EXPECT_EQ(Field(lines[size_t(f - 1)], "t"), held) << f;
    }
    EXPECT_EQ(std::to_string(host::Milliseconds()), held);
    // Sixty frames of 1/60 s, and the wait in which the P was seen.
    EXPECT_GE(host::WallMilliseconds() - wallBefore, 1000u);
    EXPECT_LE(host::WallMilliseconds() - wallBefore, 1040u);
    EXPECT_TRUE(SoundPlaying(lastSound)); // 13 ms of it played, not a second
    EXPECT_FALSE(headless::AudioPaused());
    EXPECT_FALSE(headless::ClockHeld());
    EXPECT_FALSE(headless::MouseAcquired()); // given back; the next read takes it
    PollMouse();
    EXPECT_TRUE(headless::MouseAcquired());
    // "PAUSED" and how to go on over a dimmed band of the frame as shown,
    // never in the back buffer.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Inked(272 + 16 * i, 224)) << i;
    EXPECT_FALSE(Inked(256, 224));
    const std::string goOn = "P OR START OR CLICK TO GO ON";
    const int x0 = (640 - 16 * int(goOn.size())) / 2;
    for (size_t i = 0; i < goOn.size(); ++i)
        EXPECT_EQ(Inked(x0 + 16 * int(i), 252), goOn[i] != ' ') << i;
    const uint16_t dimmed = (Ground >> 2) & 0x39E7;
    EXPECT_EQ(Shown(10, 240), dimmed);
    EXPECT_EQ(Shown(10, 290), dimmed);
    EXPECT_EQ(Shown(10, 200), Ground);
    EXPECT_EQ(Shown(10, 310), Ground);
    EXPECT_EQ(backBuffer->GetPixel(280, 232), Ground);
    // The game goes on at its own pace: the next frame 13 ms on.
    RunTo(64);
    EXPECT_EQ(Field(headless::TraceLines().back(), "scene"), "play");
}

TEST_F(PauseTest, WhatPausesAndWhatLetsGo) {
    const struct {
        const char* what;
        std::string script;
        int firstPause, lastPause; // 0: no pause
    } cases[] = {
        {"P, then P", "5 down p\n5 up p\n20 down p\n", 6, 20},
        {"the Pause key, then a click", "5 down pause\n5 up pause\n20 down left\n", 6, 20},
        {"the pad's Start twice", "0 pad in\n5 down pad-start\n6 up pad-start\n20 down pad-start\n",
         6, 20},
        {"a tap between two frames", "5 down p\n5 up p\n12 down p\n12 up p\n", 6, 12},
        {"keys that are not the pause's do nothing", "5 down space\n5 down enter\n5 down esc\n", 0,
         0},
        {"Space while paused goes on pausing", "5 down p\n10 down space\n20 up p\n20 down p\n", 6,
         20},
        {"Esc while paused goes on", "5 down p\n5 up p\n11 down esc\n11 up esc\n", 6, 11},
        {"the pad's Back while paused goes on",
         "0 pad in\n5 down pad-start\n6 up pad-start\n11 down pad-back\n", 6, 11},
        {"the focus lost; back, a click", "5 focus out\n10 focus in\n20 down left\n", 6, 20},
        {"the focus lost; P while it is away counts for nothing",
         "5 focus out\n8 down p\n"
         "8 up p\n10 focus in\n"
         "20 down p\n",
         6, 20},
        {"the focus lost; back, nothing pressed", "5 focus out\n10 focus in\n", 6, 0},
        {"a pad unplugged, then Start on another",
         "0 pad in\n5 pad out\n10 pad in\n"
         "20 down pad-start\n",
         6, 20},
        {"a click before the pause never ends it",
         "4 down left\n4 up left\n5 down p\n"
         "5 up p\n20 down p\n",
         6, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        headless::KeepTrace(true);
        InitDirectInput();
        headless::LoadScript(c.script);
        headless::SetUntil(40);
        try {
            RunTo(30);
        } catch (const WindowClosed&) {
        }
        EXPECT_EQ(First("pause"), c.firstPause);
        if (c.lastPause > 0) {
            EXPECT_EQ(Count("pause"), c.lastPause - c.firstPause + 1);
        } else if (c.firstPause > 0) {
            EXPECT_GE(Count("pause"), 30);
        }
        headless::SetWindowActive(true);
    }
}

// Esc or Back ends a pause as Esc or Back ends play: the next read of the
// keyboard finds Esc pressed, once, though it was let go in the pause.
TEST_F(PauseTest, EscWhilePausedHandsTheEscToTheGame) {
    const struct {
        const char* what;
        std::string script;
        bool escSeen;
    } cases[] = {
        {"Esc", "2 down p\n2 up p\n6 down esc\n6 up esc\n", true},
        {"the pad's Back",
         "0 pad in\n2 down pad-start\n3 up pad-start\n6 down pad-back\n"
         "7 up pad-back\n",
         true},
        {"P", "2 down p\n2 up p\n6 down p\n6 up p\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        InitDirectInput();
        headless::LoadScript(c.script);
        RunTo(2);
        PollKeyboard();
        EXPECT_EQ(KeyDown(Scan::Esc), c.escSeen);
        PollKeyboard();
        EXPECT_FALSE(KeyDown(Scan::Esc));
    }
}

TEST_F(PauseTest, WhereNoPauseIsAllowedTheKeysAndAFocusLossOnlyLetGoOfTheMouse) {
    AllowPause(false);
    PollMouse();
    ASSERT_TRUE(headless::MouseAcquired());
    headless::LoadScript("3 down p\n3 up p\n5 focus out\n6 down pause\n8 focus in\n"
                         "9 pad in\n9 pad out\n");
    RunTo(12);
    EXPECT_EQ(First("pause"), 0);
    EXPECT_EQ(headless::FrameCount(), 12);
}

TEST_F(PauseTest, TheClickThatEndsAPauseDoesNotCountAsHeld) {
    headless::LoadScript("2 down p\n2 up p\n10 down left\n");
    RunTo(2);
    EXPECT_FALSE(PollMouse()); // acquires again
    EXPECT_TRUE(PollMouse());
    EXPECT_EQ(mouseButtons[0], 0); // still held, not counted
    headless::MouseButton(0, false);
    PollMouse();
    headless::MouseButton(0, true);
    PollMouse();
    EXPECT_NE(mouseButtons[0], 0); // a new press counts again
}

TEST_F(PauseTest, TheVolumeKeysSetTheMixShowItForASecondAndKeepItInTheFile) {
    const ScratchFolder scratch("volume");
    const std::filesystem::path dir = scratch.path();
    settingsFile = (dir / "zorvane" / "zorvane.conf").string();
    const struct {
        std::string keys;
        int volume, mix;
        bool muted;
        const char* readout;          // "" for none, and then no file either
        int fireKey = 0, leftKey = 0; // a hot key the player made a key of play
    } cases[] = {
        {"minus", 90, 90, false, "VOLUME 90"},
        {"minus minus kpminus", 70, 70, false, "VOLUME 70"},
        {"equals", 100, 100, false, "VOLUME 100"},
        {"minus kpplus", 100, 100, false, "VOLUME 100"},
        {"m", 100, 0, true, "MUTED"},
        {"m m", 100, 100, false, "VOLUME 100"},
        {"minus m minus", 80, 80, false, "VOLUME 80"}, // a step unmutes
        {"minus minus minus minus minus minus minus minus minus minus minus", 0, 0, false,
         "VOLUME 0"},
        // A key bound to play is that, and no hot key.
        {"m", 100, 100, false, "", Scan::M},
        {"minus", 100, 100, false, "", 0, Scan::Minus},
        {"minus equals", 90, 90, false, "VOLUME 90", Scan::Equals},
        {"kpplus kpminus", 100, 100, false, "", Scan::KeypadPlus, Scan::KeypadMinus},
    };
    int later = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        std::filesystem::remove_all(dir / "zorvane");
        settings = Settings{};
        if (c.fireKey) settings.fireKeys = {uint8_t(c.fireKey)};
        if (c.leftKey) settings.leftKeys = {uint8_t(c.leftKey)};
        ApplySoundVolume();
        headless::Reset();
        headless::KeepTrace(true);
        InitDirectInput();
        // Each case a second and a half past the one before, and its readout.
        later += 1500;
        for (int i = 0; i < later; ++i)
            host::Idle();
        std::string script;
        std::istringstream keys(c.keys);
        for (std::string k; keys >> k;)
            script += "1 down " + k + "\n1 up " + k + "\n";
        headless::LoadScript(script);
        RunTo(2); // the keys are taken after frame 1; frame 2 shows the readout
        EXPECT_EQ(settings.volume, c.volume);
        EXPECT_EQ(settings.muted, c.muted);
        EXPECT_EQ(headless::AudioVolume(), c.mix);
        const std::string readout = c.readout;
        if (readout.empty()) {
            EXPECT_FALSE(Inked(320 - 8, 40));
            EXPECT_FALSE(std::filesystem::exists(settingsFile));
            continue;
        }
        const int x0 = (640 - 16 * int(readout.size())) / 2;
        for (size_t i = 0; i < readout.size(); ++i)
            EXPECT_EQ(Inked(x0 + 16 * int(i), 40), readout[i] != ' ') << i;
        EXPECT_EQ(backBuffer->GetPixel(x0 + 8, 48), Ground);
        // The file says what the game plays at.
        std::ifstream file(settingsFile);
        std::stringstream text;
        text << file.rdbuf();
        Settings read;
        std::vector<std::string> complaints;
        ReadSettings(text.str(), read, complaints);
        EXPECT_TRUE(complaints.empty());
        EXPECT_EQ(read.volume, c.volume);
        EXPECT_EQ(read.muted, c.muted);
        // Gone after a second of the running clock.
        for (int i = 0; i < 1000; ++i)
            host::Idle();
        RunTo(3);
        EXPECT_FALSE(Inked(x0, 40));
    }
}

TEST_F(PauseTest, NSwitchesTheMusicShowsItAndKeepsItInTheFile) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("zv-music-key-" + std::to_string(::getpid()));
    const struct {
        const char* what;
        std::string keys;
        bool offForRun, nFires;
        bool music;
        const char* readout; // "" for none, and then no file either
    } cases[] = {
        {"once", "n", false, false, false, "MUSIC OFF"},
        {"twice", "n n", false, false, true, "MUSIC ON"},
        {"off for the run", "n", true, false, true, "MUSIC ON"},
        {"a key of play", "n", false, true, true, ""},
    };
    int later = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        settings = Settings{};
        settingsFile = (dir / "zorvane" / "zorvane.conf").string();
        if (c.nFires) settings.fireKeys = {Scan::N};
        ResetMusic();
        if (c.offForRun) TurnMusicOffForRun();
        headless::Reset();
        headless::KeepTrace(true);
        InitDirectInput();
        // Each case a second and a half past the one before, and its readout.
        later += 1500;
        for (int i = 0; i < later; ++i)
            host::Idle();
        std::string script;
        std::istringstream keys(c.keys);
        for (std::string k; keys >> k;)
            script += "1 down " + k + "\n1 up " + k + "\n";
        headless::LoadScript(script);
        RunTo(2);
        EXPECT_EQ(settings.music, c.music);
        EXPECT_EQ(MusicOn(), c.music);
        const std::string readout = c.readout;
        if (readout.empty()) {
            EXPECT_FALSE(Inked(320 - 8, 40));
            EXPECT_FALSE(std::filesystem::exists(settingsFile));
            continue;
        }
        const int x0 = (640 - 16 * int(readout.size())) / 2;
        for (size_t i = 0; i < readout.size(); ++i)
            EXPECT_EQ(Inked(x0 + 16 * int(i), 40), readout[i] != ' ') << i;
        EXPECT_EQ(backBuffer->GetPixel(x0 + 8, 48), Ground); // shown, not drawn into the game
        std::ifstream file(settingsFile);
        std::stringstream text;
        text << file.rdbuf();
        Settings read;
        std::vector<std::string> complaints;
        ReadSettings(text.str(), read, complaints);
        EXPECT_TRUE(complaints.empty());
        EXPECT_EQ(read.music, c.music);
    }
    ResetMusic();
    std::filesystem::remove_all(dir);
}

TEST_F(PauseTest, WhileANameIsTypedTheKeysAreTheTypists) {
    StartTyping();
    headless::LoadScript("1 down p\n1 up p\n1 down m\n1 up m\n1 down n\n1 up n\n");
    RunTo(3);
    EXPECT_EQ(First("pause"), 0);
    EXPECT_FALSE(settings.muted);
    EXPECT_TRUE(settings.music);
    EXPECT_EQ(ReadTypedKey(), "p");
    EXPECT_EQ(ReadTypedKey(), "m");
    EXPECT_EQ(ReadTypedKey(), "n");
    StopTyping();
}

} // namespace
