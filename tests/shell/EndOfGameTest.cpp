// How a game ends and what follows it: Esc abandons a game in whatever
// scene it comes, never quits the program by itself, and a fire button held
// through the ship's death leaves the table on screen.
#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/StartedGame.h"
#include "shell/TitleScreen.h"
#include "support/ScratchFolder.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModMeteor.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Field(std::string line, const std::string& key) {
    line.insert(0, " ");
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "?";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

// How many traced frames showed `scene`, and the first of them (0: none).
std::pair<int, int> FramesOf(const std::string& scene) {
    int count = 0, first = 0;
    for (const std::string& line : headless::TraceLines())
        if (Field(line, "scene") == scene) {
            if (count++ == 0) first = std::stoi(Field(line, "frame"));
        }
    return {count, first};
}

// Games on the real archive of the build, over a table that any score
// enters (every entry at -1): a game that is not abandoned asks for a name.
class EndOfGameTest : public testing::Test {
  protected:
    ScratchFolder scratch{"end-of-game"};
    void SetUp() override {
        if (!std::filesystem::exists(ZORVANE_BUILD_DIR "/data.lib"))
            GTEST_SKIP() << "no data.lib in the build folder";
        headless::Reset();
        // Nothing here may write the build's archive.
        highScoreArchive = scratch / "no-such-folder/data.lib";
        testing::internal::CaptureStderr();
        StartGameWithoutIntro();
        for (HighScore& h : highScores)
            h = {"OLD       ", -1, 1};
        headless::KeepTrace(true);
        headless::SetUntil(60000); // a game that never ends fails instead of hanging
    }
    void TearDown() override {
        (void)testing::internal::GetCapturedStderr();
        highScoreArchive.clear();
        StopGameWithoutIntro();
        headless::Reset();
    }
};

} // namespace

TEST_F(EndOfGameTest, EscInAnySceneAbandonsTheGameWithoutAName) {
    // The first taunt is frames 1..140, the portal 141..501, play from 502;
    // each Esc is a quick tap, up again two frames later.
    const struct {
        const char* scene;
        int frame;
    } cases[] = {{"taunt", 60}, {"portal", 300}, {"game", 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        headless::Reset();
        headless::KeepTrace(true);
        headless::SetUntil(60000);
        InitDirectInput();
        const std::string at = std::to_string(c.frame);
        headless::LoadScript(at + " down esc\n" + std::to_string(c.frame + 2) + " up esc\n");
        ASSERT_NO_THROW(PlayGame());
        EXPECT_EQ(FramesOf("entry").first, 0);
        EXPECT_EQ(FramesOf("table").first, 0);
        for (const HighScore& h : highScores)
            EXPECT_EQ(h.score, -1);
        // The taunt and the portal still ran to their end.
        EXPECT_EQ(FramesOf("taunt").first, 140);
        EXPECT_EQ(FramesOf("portal").first, 361);
    }
}

TEST_F(EndOfGameTest, EscInAMeteorShowerAbandonsTheGame) {
    headless::LoadScript("30 down esc\n31 up esc\n");
    ResetGame();
    MeteorShower();
    EXPECT_TRUE(quitRequested);
    EXPECT_TRUE(gameAbandoned);
    // The next game starts afresh.
    ResetGame();
    EXPECT_FALSE(gameAbandoned);
}

TEST_F(EndOfGameTest, AQuickEscTapInPlayGoesBackToTheTitleWhichStaysUp) {
    // The tap lasts about 40 ms: still down when the title screen begins.
    headless::LoadScript("600 down esc\n603 up esc\n");
    ASSERT_NO_THROW(PlayGame());
    const int32_t end = headless::FrameCount();
    const std::string click = std::to_string(end + 200);
    headless::LoadScript(click + " down left\n" + click + " up left\n");
    EXPECT_TRUE(TitleScreen()); // the title waited for the click: the program goes on
    EXPECT_GE(headless::FrameCount(), end + 200);
}

TEST_F(EndOfGameTest, AFireButtonHeldThroughTheDeathLeavesTheWholeTable) {
    // A first run, over the table this score enters, finds the frame after
    // the gloat: its name entry waits there until the window closes.
    headless::LoadScript("0 down left\n");
    headless::SetUntil(20000);
    EXPECT_THROW(PlayGame(), WindowClosed);
    const int afterGloat = FramesOf("entry").second;
    ASSERT_GT(afterGloat, 0) << "the game did not reach its end";

    // The same game over a table it cannot enter, the button held through
    // the death and let go while the table scrolls in.
    for (HighScore& h : highScores)
        h.score = 999999999;
    headless::Reset();
    headless::KeepTrace(true);
    InitDirectInput();
    headless::LoadScript("0 down left\n" + std::to_string(afterGloat + 100) + " up left\n");
    headless::SetUntil(60000);
    ASSERT_NO_THROW(PlayGame());
    // Scrolled in from 500 to 50, held five seconds, scrolled out to -400.
    const auto [frames, start] = FramesOf("table");
    EXPECT_EQ(start, afterGloat);
    EXPECT_NEAR(frames, 836, 2);
}
