// Records real frames for bench_frame: the built-in player plays on the
// build's data.lib under the headless host, every drawing call is logged, and
// for each scene asked for, the busiest frame (the most calls, the later of
// equals) is written with the frame before it, as the pair bench_frame
// alternates between.
// Usage: bench_record_frames OUT_DIR [FRAMES]   (from the build folder)
// Writes OUT_DIR/game.txt, death.txt, meteor.txt and taunt.txt.
#include "hud/ModFont.h"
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
#include "shell/ModMisc.h"
#include "shell/TitleScreen.h"
#include "world/ModEnemys.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string SceneOf(const std::string& line) {
    const size_t at = line.find(" scene=") + 7;
    return line.substr(at, line.find(' ', at) - at);
}

void Write(const std::string& path, const std::string& scene, int frame,
           const std::vector<std::vector<DrawCall>>& frames) {
    std::ofstream out(path);
    out << "# Frames " << frame << " and " << frame + 1 << " (scene " << scene
        << ") of the built-in player's run, as bench_record_frames wrote them.\n"
        << "# One call a line, in the order drawn: S ID X Y (BlitSprite), O ID X Y\n"
        << "# (BlitSpriteBlended), G STYLE CODE X Y (a glyph); P ends a frame. IDs are\n"
        << "# sprite ids in the order the game loads its pictures.\n";
    for (int f : {frame - 1, frame}) {
        for (const DrawCall& c : frames[size_t(f)]) {
            switch (c.kind) {
            case DrawCall::Sprite:
                out << "S " << c.id << ' ' << c.x << ' ' << c.y << '\n';
                break;
            case DrawCall::Blended:
                out << "O " << c.id << ' ' << c.x << ' ' << c.y << '\n';
                break;
            case DrawCall::Glyph:
                out << "G " << c.id / 256 << ' ' << c.id % 256 << ' ' << c.x << ' ' << c.y << '\n';
                break;
            case DrawCall::Present:
                break;
            }
        }
        out << "P\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [FRAMES]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const int32_t frames = argc > 2 ? std::atoi(argv[2]) : 60000;

    std::vector<DrawCall> log;
    headless::Reset();
    headless::KeepFrames(false);
    headless::KeepTrace(true);
    headless::SetUntil(frames);
    fullScreen = false;
    InitWindowed(640, 480);
    InitDirectInput();
    InitDirectSound();
    LoadSprites();
    LoadSounds();
    LoadFont();
    LoadHighScores();
    // No game of the run enters the table: the archive is only read.
    for (HighScore& h : highScores)
        h.score = 999999999;
    InitTaunts();
    autopilot::Enable(true);
    drawLog = &log;
    try {
        while (TitleScreen())
            PlayGame();
    } catch (const WindowClosed&) {
    }
    drawLog = nullptr;
    autopilot::Enable(false);

    std::vector<std::vector<DrawCall>> perFrame(1);
    for (const DrawCall& c : log) {
        perFrame.back().push_back(c);
        if (c.kind == DrawCall::Present) perFrame.emplace_back();
    }
    const std::vector<std::string>& lines = headless::TraceLines();
    for (const char* scene : {"game", "death", "meteor", "taunt"}) {
        int best = -1;
        for (size_t f = 1; f < lines.size() && f < perFrame.size(); ++f)
            if (SceneOf(lines[f]) == scene && SceneOf(lines[f - 1]) == scene &&
                (best < 0 || perFrame[f].size() >= perFrame[size_t(best)].size()))
                best = int(f);
        if (best < 0) {
            std::fprintf(stderr, "no %s frame in %d frames\n", scene, frames);
            return 1;
        }
        Write(out + "/" + scene + ".txt", scene, best, perFrame);
        std::printf("%s: frame %d, %zu calls\n", scene, best + 1, perFrame[size_t(best)].size());
    }
    return 0;
}
