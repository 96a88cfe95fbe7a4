// Every frame the program shows is the same whether a whole-background copy
// puts back only what the last frame drew over or copies everything: long
// runs of the built-in player (the intro's transitions, the title, games with
// their taunts, portals, showers and deaths, the name entry and the table),
// windowed and full screen, compared frame by frame.
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"
#include "platform/autopilot/autopilot.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/present.h"
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/trace.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/Intro.h"
#include "shell/ModMisc.h"
#include "shell/StartedGame.h"
#include "shell/TitleScreen.h"
#include "support/ScratchFolder.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModSmoke.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Shown {
    std::vector<uint64_t> digests;
    std::vector<std::string> scenes; // of each frame, from the trace
};

class RedrawIdentity : public testing::Test {
  protected:
    ScratchFolder scratch{"redraw"};
    fs::path dir = scratch.path(), archive;
    std::string start; // the copy's bytes, with a table the player can beat

    void SetUp() override {
        const fs::path built = fs::path(ZORVANE_BUILD_DIR) / "data.lib";
        if (!fs::exists(built)) GTEST_SKIP() << "no built data.lib";
        archive = dir / "data.lib";
        fs::copy_file(built, archive, fs::copy_options::overwrite_existing);
        highScoreArchive = archive.string();
        LoadHighScores();
        for (int i = 0; i < 10; ++i)
            highScores[i] = {"LOW" + std::to_string(i), 50 - 5 * i, 1};
        ASSERT_TRUE(SaveHighScores());
        std::ifstream in(archive, std::ios::binary);
        start.assign(std::istreambuf_iterator<char>(in), {});
    }
    void TearDown() override {
        Surface::SetPartialRestore(true);
        KeepFrameDigests(false);
        highScoreArchive.clear();
    }

    // The program from its intro through the attract loop until the window
    // is closed after `frames` frames, every name typed into the copy.
    Shown Play(bool partial, bool full, int32_t frames) {
        std::ofstream(archive, std::ios::binary) << start;
        headless::Reset();
        headless::KeepFrames(false);
        headless::KeepTrace(true);
        headless::SetUntil(frames);
        Surface::SetPartialRestore(partial);
        KeepFrameDigests(true);
        ResetRandom();
        fullScreen = full;
        quitRequested = false;
        StartGameWithoutIntro(full);
        autopilot::Enable(true);
        try {
            PlayIntro();
            while (TitleScreen())
                PlayGame();
        } catch (const WindowClosed&) {
        }
        autopilot::Enable(false);
        StopGameWithoutIntro();
        Shown run{FrameDigests(), {}};
        for (const std::string& line : headless::TraceLines()) {
            const size_t at = line.find(" scene=") + 7;
            run.scenes.push_back(line.substr(at, line.find(' ', at) - at));
        }
        KeepFrameDigests(false);
        headless::Reset();
        return run;
    }
};

TEST_F(RedrawIdentity, EveryFrameMatchesTheWholeRedraw) {
    struct Case {
        const char* what;
        bool fullScreen;
        int32_t frames;
    } cases[] = {
        {"windowed", false, 40000},
        {"full screen", true, 12000},
    };
    for (const Case& c : cases) {
        const Shown whole = Play(false, c.fullScreen, c.frames);
        const Shown partial = Play(true, c.fullScreen, c.frames);
        ASSERT_EQ(whole.digests.size(), size_t(c.frames)) << c.what;
        ASSERT_EQ(partial.digests.size(), whole.digests.size()) << c.what;
        ASSERT_EQ(partial.scenes, whole.scenes) << c.what;
        for (size_t i = 0; i < whole.digests.size(); ++i)
            ASSERT_EQ(partial.digests[i], whole.digests[i])
                << c.what << ": frame " << i + 1 << " (" << whole.scenes[i] << ") differs";
        // The run went through every kind of screen the program has.
        for (const char* scene : {"title", "taunt", "portal", "game", "death", "gameover", "entry",
                                  "table", "meteor"}) {
            if (c.fullScreen && std::string(scene) == "meteor") continue; // a shorter run
            EXPECT_NE(std::find(whole.scenes.begin(), whole.scenes.end(), scene),
                      whole.scenes.end())
                << c.what << ": no " << scene << " frame";
        }
    }
}

} // namespace
