// The title screen: drop-in, blinking prompt, the help cycle, clicks and Esc.
#include "shell/TitleScreen.h"

#include "hud/ScreenFixture.h"
#include "platform/hall/HallClient.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class TitleTest : public ScreenTest {
  protected:
    static constexpr uint16_t TitleInk = Rgb565(200, 40, 40);
    static constexpr uint16_t HelpInk = Rgb565(40, 200, 40);

    void SetUp() override {
        ScreenTest::SetUp();
        titleSprite = AddSprite(200, 100, TitleInk);
        // Not a multiple of 4 tall, so the help picture's last step overshoots
        // y = 0 and it comes to rest in that frame.
        helpSprite = AddSprite(640, 302, HelpInk);
    }

    struct Frame {
        int titleY, helpY;
    };
    static std::vector<Frame> Frames() {
        std::vector<Frame> out;
        for (const std::string& line : Lines("title"))
            out.push_back({std::stoi(Field(line, "titleY")), std::stoi(Field(line, "helpY"))});
        return out;
    }
    // The first frame (1-based) after which the help picture is where `pred` says.
    template <class Pred> static int FirstFrame(const std::vector<Frame>& f, Pred pred) {
        for (size_t i = 0; i < f.size(); ++i)
            if (pred(f[i])) return int(i) + 1;
        return -1;
    }
};

} // namespace

TEST_F(TitleTest, OnlyAnEscPressedWhileTheTitleShowsQuits) {
    // A click at frame 40 starts a game if nothing quit before.
    const struct {
        const char* what;
        bool downOnEntry, upOnEntry;
        std::string script;
        bool quits;
        int lastFrame; // of the title loop, when it quits
    } cases[] = {
        {"held from the game, never let go", true, false, "", false, 0},
        {"held from the game, let go", true, false, "5 up esc\n", false, 0},
        {"tapped before the title, still waiting to be read", true, true, "", false, 0},
        {"held from the game, let go and pressed again", true, false, "5 up esc\n9 down esc\n",
         true, 9},
        {"a tap at the title", false, false, "7 down esc\n7 up esc\n", true, 7},
        {"a hold at the title", false, false, "7 down esc\n", true, 7},
        {"a press at the title's first frame", false, false, "1 down esc\n", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        headless::KeepTrace(true);
        if (c.downOnEntry) headless::KeyDown(Scan::Esc);
        if (c.upOnEntry) headless::KeyUp(Scan::Esc);
        headless::LoadScript(c.script + "40 down left\n40 up left\n");
        EXPECT_EQ(TitleScreen(), !c.quits);
        if (c.quits) {
            EXPECT_EQ(headless::FrameCount(), c.lastFrame);
        }
    }
}

TEST_F(TitleTest, AClickAndEscInOneFrameStartAGame) {
    headless::LoadScript("2 down left\n2 up left\n2 down esc\n");
    EXPECT_TRUE(TitleScreen());
}

TEST_F(TitleTest, AClickDuringTheDropInLeavesFromTheTitlesHeight) {
    headless::LoadScript("3 down left\n3 up left\n");
    EXPECT_TRUE(TitleScreen());
    std::vector<int> ys;
    for (const Frame& f : Frames())
        ys.push_back(f.titleY);
    // Drawn at -100, -96, -92 while dropping in, then back up to -100.
    EXPECT_EQ(ys, (std::vector<int>{-96, -92, -88, -92, -96, -100}));
}

TEST_F(TitleTest, ThePromptBlinksOnlyAtRest) {
    // The title settles at y = 40 in frame 35; frames are 13 ms apart, so
    // the prompt shows from frame 36 and toggles every eight frames (104 ms).
    const struct {
        int frame;
        bool shown;
    } cases[] = {{20, false}, {35, false}, {36, true}, {43, true},
                 {44, false}, {51, false}, {52, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        headless::Reset();
        ASSERT_TRUE(RunUntilFrame(c.frame, [] { TitleScreen(); }));
        EXPECT_EQ(Cell(110, 380), c.shown ? Ink0 : Bg);
        EXPECT_EQ(Cell(110 + 16 * 26, 380), c.shown ? Ink0 : Bg); // the last letter
    }
}

TEST_F(TitleTest, TheHelpCycleAcceptsClicksOnlyAtRest) {
    // A first run finds when the help picture starts to slide in (after the
    // 30-second rest) and when it is fully shown.
    headless::KeepTrace(true);
    ASSERT_TRUE(RunUntilFrame(2600, [] { TitleScreen(); }));
    const auto dry = Frames();
    const int slideStart = FirstFrame(dry, [](const Frame& f) { return f.helpY > -302; });
    const int helpShown = FirstFrame(dry, [](const Frame& f) { return f.helpY == 0; });
    ASSERT_GT(slideStart, 2000);
    ASSERT_EQ(helpShown - slideStart, 75); // 302 pixels at 4 a frame, together with the title
    EXPECT_EQ(dry[size_t(helpShown) - 1].titleY, 40 + 4 * 76);

    const struct {
        const char* what;
        int pressFrame;
        int acceptedFrame;
    } cases[] = {
        {"held while the pictures move together", slideStart + 5, helpShown},
        {"at help rest", helpShown + 10, helpShown + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        headless::KeepTrace(true);
        headless::LoadScript(std::to_string(c.pressFrame) + " down left\n");
        EXPECT_TRUE(TitleScreen());
        const auto f = Frames();
        // The help picture leaves upwards to -480; the title is not drawn.
        ASSERT_EQ(int(f.size()), c.acceptedFrame + 120);
        EXPECT_EQ(f[size_t(c.acceptedFrame) - 1].helpY, 0);
        EXPECT_EQ(f[size_t(c.acceptedFrame)].helpY, -4);
        EXPECT_EQ(f.back().helpY, -480);
        EXPECT_EQ(Pixel(320, 420), Bg); // where the pushed-down title would be
    }
}

TEST_F(TitleTest, HShowsTheHallsTableOnlyWithAHall) {
    // A click at frame 40 of the title starts a game; H at frame 5, the
    // table's own click at 60, and after it the title's click at 400.
    const std::string script = "5 down h\n5 up h\n60 down left\n60 up left\n400 down left\n"
                               "400 up left\n";
    const ScratchFolder folder("title-hall");
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    auto run = [&](bool withHall, const std::string& keys) {
        headless::Reset();
        headless::KeepTrace(true);
        // A hall nobody answers at: the table shows what was last fetched (none).
        if (withHall) hall::StartHall("http://127.0.0.1:9", "");
        headless::LoadScript(keys);
        EXPECT_TRUE(TitleScreen());
        hall::FinishHall(0);
        return headless::TraceLines();
    };
    const auto plain = run(false, "40 down left\n40 up left\n");
    // Without a hall, H is no key: the title goes on frame for frame as without it.
    EXPECT_EQ(run(false, "5 down h\n5 up h\n40 down left\n40 up left\n"), plain);
    run(true, script);
    const auto table = Lines("table");
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(Field(table.front(), "top"), "500");
    // The table's click ends it, and the title's next click starts the game.
    EXPECT_FALSE(Lines("title").empty());
    unsetenv("XDG_DATA_HOME");
}
