// The keyboard, the pad and the pause in whole scenes on the real archive:
// the keys and the pad play exactly as the mouse does, start a game and skip
// the table with a fresh press; a pause takes nothing from the game but time;
// and a game runs from the title to the table with the keyboard alone and
// with the pad alone.
#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/Pause.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "platform/Timing.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "platform/host/host.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/StartedGame.h"
#include "shell/TitleScreen.h"
#include "support/ScratchFolder.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

// A trace line without its frame number.
std::string Unnumbered(const std::string& line) {
    return line.substr(line.find(' '));
}

// `line` at each frame from `first` to `last`.
std::string Every(int first, int last, const std::string& line) {
    std::string script;
    for (int f = first; f <= last; ++f)
        script += std::to_string(f) + " " + line + "\n";
    return script;
}

class ControlsTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(ZORVANE_BUILD_DIR "/data.lib"))
            GTEST_SKIP() << "no data.lib in the build folder";
        Fresh();
    }
    void TearDown() override {
        Close();
        AllowPause(false);
        settings = Settings{};
        headless::Reset();
    }
    static void Close() { StopGameWithoutIntro(); }
    // The program as it starts, every time alike: a table no game here can
    // enter (so a game ends with the table and no name), nothing paused.
    static void Fresh() {
        Close();
        headless::Reset();
        settings = Settings{};
        settingsFile.clear();
        AllowPause(false);
        StartGameWithoutIntro();
        SetMessageFont(fontSprite);
        for (HighScore& h : highScores)
            h.score = 999999999;
        headless::KeepTrace(true);
        headless::SetUntil(60000); // a game that never ends fails instead of hanging
    }
    // A game from its first taunt with `script`, abandoned at frame 820.
    static std::vector<std::string> Game(const std::string& script) {
        Fresh();
        headless::LoadScript(script + "820 down esc\n");
        PlayGame();
        return headless::TraceLines();
    }
    static std::vector<std::string> Scenes() {
        std::vector<std::string> out;
        for (const std::string& line : headless::TraceLines())
            out.push_back(Field(line, "scene"));
        return out;
    }
};

// The portal's last frame is 501; play begins at frame 502.
TEST_F(ControlsTest, KeysAndThePadPlayExactlyAsTheMouseDoes) {
    const struct {
        const char* what;
        std::string controls, mouse;
        bool moves, fires;
    } cases[] = {
        {"right arrow", "505 down arrowright\n540 up arrowright\n", Every(505, 539, "move 8"), true,
         false},
        {"D to the right edge", "505 down d\n600 up d\n", Every(505, 599, "move 8"), true, false},
        {"A to the left edge", "505 down a\n600 up a\n", Every(505, 599, "move -8"), true, false},
        {"left arrow", "505 down arrowleft\n510 up arrowleft\n", Every(505, 509, "move -8"), true,
         false},
        {"both ways at once", "505 down arrowleft\n505 down arrowright\n", "", false, false},
        {"keys and mouse together", "505 down arrowright\n505 move -20\n540 up arrowright\n",
         "505 move -12\n" + Every(506, 539, "move 8"), true, false},
        {"Space", "505 down space\n700 up space\n", "505 down left\n700 up left\n", false, true},
        {"left Ctrl", "505 down lctrl\n700 up lctrl\n", "505 down left\n700 up left\n", false,
         true},
        {"right Ctrl", "505 down rctrl\n700 up rctrl\n", "505 down left\n700 up left\n", false,
         true},
        {"the stick at its stop", "0 pad in\n505 stick 32767\n540 stick 0\n",
         Every(505, 539, "move 8"), true, false},
        {"the stick half way", "0 pad in\n505 stick -20384\n540 stick 0\n",
         Every(505, 539, "move -4"), true, false},
        {"the stick in its dead zone", "0 pad in\n505 stick 8000\n", "", false, false},
        {"the d-pad", "0 pad in\n505 down pad-right\n540 up pad-right\n", Every(505, 539, "move 8"),
         true, false},
        {"the pad's A", "0 pad in\n505 down pad-a\n700 up pad-a\n", "505 down left\n700 up left\n",
         false, true},
        {"the right shoulder", "0 pad in\n505 down pad-rb\n700 up pad-rb\n",
         "505 down left\n700 up left\n", false, true},
        {"the right trigger", "0 pad in\n505 down pad-rt\n700 up pad-rt\n",
         "505 down left\n700 up left\n", false, true},
    };
    const std::vector<std::string> still = Game("");
    std::map<std::string, std::vector<std::string>> byMouse;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> played = Game(c.controls);
        if (!byMouse.count(c.mouse)) byMouse[c.mouse] = Game(c.mouse);
        const std::vector<std::string>& mouse = byMouse[c.mouse];
        ASSERT_EQ(played.size(), mouse.size());
        for (size_t i = 0; i < played.size(); ++i)
            ASSERT_EQ(played[i], mouse[i]) << "frame " << i + 1;
        // And what the mouse did there was something.
        bool moved = false, fired = false;
        for (size_t i = 0; i < played.size() && i < still.size(); ++i) {
            moved |= Field(played[i], "x") != Field(still[i], "x");
            fired |= Field(played[i], "shot") != Field(still[i], "shot");
        }
        EXPECT_EQ(moved, c.moves);
        EXPECT_EQ(fired, c.fires);
    }
    // The edges hold: 290 + 8 x 33 = 554, then 555.
    const std::vector<std::string> right = Game("505 down d\n600 up d\n");
    EXPECT_EQ(Field(right[504], "x"), "290");
    EXPECT_EQ(Field(right[505], "x"), "298");
    EXPECT_EQ(Field(right[537], "x"), "554");
    EXPECT_EQ(Field(right[538], "x"), "555");
    EXPECT_EQ(Field(right[599], "x"), "555");
}

TEST_F(ControlsTest, APauseInPlayTakesNothingFromTheGameButTime) {
    const std::vector<std::string> plain = Game("");
    const struct {
        const char* what;
        std::string script;
        int from, to; // the frames paused
    } cases[] = {
        {"P and P", "600 down p\n600 up p\n700 down p\n700 up p\n", 601, 700},
        {"the pad's Start and Start",
         "0 pad in\n600 down pad-start\n601 up pad-start\n"
         "700 down pad-start\n",
         601, 700},
        // The focus goes; P while it is away does nothing; back, a click goes
        // on, and does not fire.
        {"a focus loss",
         "600 focus out\n650 down p\n650 up p\n700 focus in\n760 down left\n"
         "760 up left\n",
         601, 760},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Abandoned at the same frame of play as the plain game.
        const int pause = c.to - c.from + 1;
        Fresh();
        headless::LoadScript(c.script + std::to_string(820 + pause) + " down esc\n");
        PlayGame();
        const std::vector<std::string> lines = headless::TraceLines();
        ASSERT_EQ(lines.size(), plain.size() + size_t(pause));
        const std::string held = Field(lines[size_t(c.from - 2)], "t");
        for (int f = 1; f <= int(lines.size()); ++f) {
            const std::string& line = lines[size_t(f - 1)];
            if (f >= c.from && f <= c.to) {
                ASSERT_EQ(Field(line, "scene"), "pause") << "frame " << f;
                ASSERT_EQ(Field(line, "t"), held) << "frame " << f;
            } else {
                // Frame for frame the plain game, its clock included.
                const std::string& same = plain[size_t(f > c.to ? f - 1 - pause : f - 1)];
                ASSERT_EQ(Unnumbered(line), Unnumbered(same)) << "frame " << f;
            }
        }
    }
}

// Esc or the pad's Back in a pause abandons the game just as it would have
// at the frame the pause began, the pause's frames put in.
TEST_F(ControlsTest, EscInAPauseAbandonsTheGameAsInPlay) {
    const std::vector<std::string> left = Game("600 down esc\n600 up esc\n");
    ASSERT_TRUE(gameAbandoned);
    const struct {
        const char* what;
        std::string script;
    } cases[] = {
        {"P, then Esc", "600 down p\n600 up p\n700 down esc\n700 up esc\n"},
        {"Start, then Back",
         "0 pad in\n600 down pad-start\n601 up pad-start\n700 down pad-back\n701 up pad-back\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = Game(c.script);
        EXPECT_TRUE(gameAbandoned);
        ASSERT_EQ(lines.size(), left.size() + 100);
        for (int f = 1; f <= int(lines.size()); ++f) {
            const std::string& line = lines[size_t(f - 1)];
            if (f > 600 && f <= 700)
                ASSERT_EQ(Field(line, "scene"), "pause") << "frame " << f;
            else
                ASSERT_EQ(Unnumbered(line), Unnumbered(left[size_t(f > 700 ? f - 101 : f - 1)]))
                    << "frame " << f;
        }
    }
}

TEST_F(ControlsTest, AMineArmedBeforeAPauseBurstsASecondOfTheGamesTimeLater) {
    Fresh();
    ResetGame();
    AllowPause(true);
    AddEnemyShot(100, 430, Mine); // in the bottom band: armed at its first move
    // Paused from frame 5 to frame 65: a second of the running clock.
    headless::LoadScript("5 down p\n5 up p\n65 down p\n65 up p\n");
    uint32_t stamp = 0, armedAt = 0, armedWall = 0;
    bool armed = false;
    for (int frames = 0; frames < 400;) {
        if (!FrameDue(stamp)) continue;
        UpdateEnemyShots();
        if (!armed && lastEnemyShot >= 0 && enemyShots[0].armed) {
            armed = true;
            armedAt = timeGetTime();
            armedWall = host::WallMilliseconds();
        }
        if (lastEnemyShot < 0 || enemyShots[0].y == 700) break; // it burst
        stamp = timeGetTime();
        PresentFrame(false, false);
        ++frames;
    }
    ASSERT_TRUE(armed);
    const uint32_t game = timeGetTime() - armedAt;
    EXPECT_GT(game, 1000u);
    EXPECT_LE(game, 1013u);
    EXPECT_GE(host::WallMilliseconds() - armedWall, 1000u + game);
    EXPECT_EQ(playerHit, 0);
}

TEST_F(ControlsTest, EnterSpaceAndThePadStartAGameAtTheTitleOnlyWhenPressedThere) {
    // A click at frame 60 starts a game if nothing did before.
    const struct {
        const char* what;
        int heldOnEntry; // a key (scan code) or, below 0, a pad button (-1 - button)
        std::string script;
        bool starts;
        int leavesAfter; // the last frame before the title leaves (0 when it quits)
    } cases[] = {
        {"Enter tapped", 0, "7 down enter\n7 up enter\n", true, 7},
        {"Space pressed", 0, "9 down space\n", true, 9},
        {"the pad's A", 0, "0 pad in\n7 down pad-a\n", true, 7},
        {"the pad's Start", 0, "0 pad in\n7 down pad-start\n", true, 7},
        {"Enter held from the name, never let go", Scan::Enter, "", true, 60},
        {"Space held from the game, let go and pressed", Scan::Space, "5 up space\n12 down space\n",
         true, 12},
        {"the pad's A held on entry", -1 - host::PadA, "", true, 60},
        {"the pad's Back quits", 0, "0 pad in\n7 down pad-back\n", false, 0},
        {"the pad's Back held from the game does not", -1 - host::PadBack, "", true, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        if (c.heldOnEntry > 0) headless::KeyDown(c.heldOnEntry);
        if (c.heldOnEntry < 0) {
            headless::PadAttached(true);
            headless::PadButton(-1 - c.heldOnEntry, true);
        }
        headless::LoadScript(c.script + "60 down left\n60 up left\n");
        EXPECT_EQ(TitleScreen(), c.starts);
        if (!c.starts) continue;
        // The exit: the title moves up from the frame after.
        const auto lines = headless::TraceLines();
        ASSERT_GT(lines.size(), size_t(c.leavesAfter) + 1);
        const int before = std::stoi(Field(lines[size_t(c.leavesAfter - 1)], "titleY"));
        const int after = std::stoi(Field(lines[size_t(c.leavesAfter)], "titleY"));
        EXPECT_EQ(after, before - 4);
        if (c.leavesAfter > 1) {
            const int earlier = std::stoi(Field(lines[size_t(c.leavesAfter - 2)], "titleY"));
            EXPECT_GE(before, earlier);
        }
    }
}

TEST_F(ControlsTest, EnterSpaceAndThePadSkipTheTableOnlyWhenPressedThere) {
    const struct {
        const char* what;
        int heldOnEntry;
        std::string script;
        int lastFrame;
    } cases[] = {
        {"Enter tapped", 0, "10 down enter\n10 up enter\n", 10},
        {"Space", 0, "10 down space\n", 10},
        {"the pad's A", 0, "0 pad in\n10 down pad-a\n", 10},
        {"the pad's Start", 0, "0 pad in\n10 down pad-start\n", 10},
        {"Enter held from the name", Scan::Enter, "30 down left\n30 up left\n", 30},
        {"Space held, let go and pressed", Scan::Space, "5 up space\n20 down space\n", 20},
        {"the pad's Start held", -1 - host::PadStart, "30 down left\n30 up left\n", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        if (c.heldOnEntry > 0) headless::KeyDown(c.heldOnEntry);
        if (c.heldOnEntry < 0) {
            headless::PadAttached(true);
            headless::PadButton(-1 - c.heldOnEntry, true);
        }
        headless::LoadScript(c.script);
        ShowHighScores(-1);
        // The press after frame N is seen on the same pass: the table ends there.
        EXPECT_EQ(headless::FrameCount(), c.lastFrame);
    }
}

// A whole run from the title to the table and back with one kind of control:
// the first run of it finds the frame the name entry starts at, the second
// types the name there (both runs are alike up to that frame).
class WholeGame : public ControlsTest {
  protected:
    ScratchFolder scratch{"controls"};
    std::filesystem::path dir = scratch.path();
    // The names go into a copy of the archive.
    void SetUp() override {
        ControlsTest::SetUp();
        if (IsSkipped()) return;
        std::filesystem::copy_file(ZORVANE_BUILD_DIR "/data.lib", dir / "data.lib",
                                   std::filesystem::copy_options::overwrite_existing);
        highScoreArchive = (dir / "data.lib").string();
    }
    void TearDown() override {
        highScoreArchive.clear();
        ControlsTest::TearDown();
    }
    // The first frame of the name entry when `script` plays, 0 if it never comes.
    static int EntryStart(const std::string& script) {
        Fresh();
        for (HighScore& h : highScores)
            h = {"          ", -1, 0};
        headless::SetUntil(30000);
        headless::LoadScript(script);
        try {
            if (TitleScreen()) PlayGame();
        } catch (const WindowClosed&) {
        }
        const auto scenes = Scenes();
        for (size_t i = 0; i < scenes.size(); ++i)
            if (scenes[i] == "entry") return int(i) + 1;
        return 0;
    }
    // The same run with `entry` (frames counted from the name entry's first)
    // and then the title again; true when that title quits.
    static bool Run(const std::string& script, int start, const std::string& entry) {
        Fresh();
        for (HighScore& h : highScores)
            h = {"          ", -1, 0};
        std::string shifted;
        for (size_t at = 0; at < entry.size();) {
            const size_t end = entry.find('\n', at);
            const std::string line = entry.substr(at, end - at);
            const size_t space = line.find(' ');
            shifted += std::to_string(start + std::stoi(line.substr(0, space))) +
                       line.substr(space) + "\n";
            at = end + 1;
        }
        headless::LoadScript(script + shifted);
        if (!TitleScreen()) return false;
        PlayGame();
        return !TitleScreen();
    }
};

TEST_F(WholeGame, TheKeyboardAlone) {
    // Enter starts; the ship slides right and left and fires with Space.
    const std::string play = "5 down enter\n6 up enter\n" + std::string("600 down space\n") +
                             "600 down d\n640 up d\n700 down arrowleft\n760 up arrowleft\n";
    const int start = EntryStart(play);
    ASSERT_GT(start, 600);
    // "KEY", Enter; Enter at the table, Esc at the title.
    ASSERT_TRUE(Run(play, start,
                    "2 up space\n3 down lshift\n3 down k\n4 up k\n5 down e\n6 up e\n"
                    "7 down y\n8 up y\n8 up lshift\n9 down enter\n10 up enter\n"
                    "20 down enter\n21 up enter\n40 down esc\n"));
    EXPECT_EQ(highScores[0].name, "KEY       ");
    // The table was cut short by the Enter.
    const auto scenes = Scenes();
    EXPECT_LT(std::count(scenes.begin(), scenes.end(), "table"), 20);
}

TEST_F(WholeGame, ThePadAlone) {
    // A starts; the stick slides the ship; the trigger fires.
    const std::string play = "0 pad in\n5 down pad-a\n6 up pad-a\n600 down pad-rt\n"
                             "600 stick 30000\n640 stick -30000\n700 stick 0\n";
    const int start = EntryStart(play);
    ASSERT_GT(start, 600);
    // Up shows A, A takes it; up shows A again, up makes it B, right takes
    // it; B with no letter chosen drops the B; up shows B, A takes it; down
    // shows B, then A, space, 9; Start ends with the 9: "AB9".
    ASSERT_TRUE(Run(play, start,
                    "2 up pad-rt\n3 down pad-up\n4 up pad-up\n5 down pad-a\n6 up pad-a\n"
                    "7 down pad-up\n8 up pad-up\n9 down pad-up\n10 up pad-up\n"
                    "11 down pad-right\n12 up pad-right\n13 down pad-b\n14 up pad-b\n"
                    "15 down pad-up\n16 up pad-up\n17 down pad-a\n18 up pad-a\n"
                    "19 down pad-down\n20 up pad-down\n21 down pad-down\n22 up pad-down\n"
                    "23 down pad-down\n24 up pad-down\n25 down pad-down\n26 up pad-down\n"
                    "27 down pad-start\n28 up pad-start\n40 down pad-a\n41 up pad-a\n"
                    "60 down pad-back\n"));
    EXPECT_EQ(highScores[0].name, "AB9       ");
}

} // namespace
