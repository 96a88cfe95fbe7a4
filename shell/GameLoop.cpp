#include "shell/GameLoop.h"

#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/Music.h"
#include "platform/Random.h"
#include "platform/Timing.h"
#include "platform/host/host.h"
#include "platform/replay/replay.h"
#include "shell/Form1.h"
#include "shell/ModMisc.h"
#include "shell/ReplayGame.h"
#include "world/ModEnemyShots.h"
#include "world/ModEnemys.h"
#include "world/ModExplosions.h"
#include "world/ModMeteor.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The x centre of the live enemy or falling meteor nearest the shot's line, or
// -1 when there is none: a field of the trace for players that only read it.
int32_t NearestTarget() {
    const int32_t aim = playerX + 44;
    int32_t best = -1;
    auto consider = [&](int32_t centre) {
        if (best < 0 || std::abs(centre - aim) < std::abs(best - aim)) best = centre;
    };
    for (const Enemy& e : enemies)
        if (!e.dead) consider(e.x + 28);
    if (meteorsLeft > 0) {
        for (const Meteor& m : meteors) {
            const int32_t image = std::clamp(static_cast<int32_t>(std::floor(m.phase)), 0, 8);
            const int32_t id = m.kind == 1   ? asteroid1Sprites[image]
                               : m.kind == 2 ? asteroid2Sprites[image]
                                             : asteroid3Sprites[image];
            if (m.gone || id < 0 || id >= int32_t(spriteTable.size())) continue;
            const Sprite& s = spriteTable[size_t(id)];
            if (m.y + s.height > 0 && m.y < 480) consider(m.x + s.width / 2);
        }
    }
    return best;
}

} // namespace

void TraceFrame(const char* scene) {
    replay::Scene(scene);
    if (!host::Tracing()) return;
    int live = 0;
    for (const Enemy& e : enemies)
        if (!e.dead) ++live;
    const int32_t target = NearestTarget();
    // Written straight into one buffer: the line is made for every frame of a
    // traced run, and the autopilot traces every run it plays.
    char text[384];
    char* at = text;
    char* const end = text + sizeof text;
    auto put = [&](const char* label, int64_t value, bool none) {
        for (; *label; ++label)
            *at++ = *label;
        if (none)
            *at++ = '-';
        else
            at = std::to_chars(at, end, value).ptr;
    };
    put(" stage=", stage, false);
    put(" score=", score, false);
    put(" x=", playerX, false);
    put(" shot=", shotY, shotReady > 0);
    put(" enemies=", live, false);
    put(" eshots=", int64_t(lastEnemyShot) + 1, false);
    put(" expl=", int64_t(lastExplosion) + 1, false);
    put(" smoke=", int64_t(lastSmoke) + 1, false);
    put(" target=", target, target < 0);
    // Where the live enemies are, X:Y in wave order: what the figure scripts
    // read to see whether a ship is off the screen.
    for (const char* label = " epos="; *label; ++label)
        *at++ = *label;
    if (live == 0) *at++ = '-';
    for (const Enemy& e : enemies) {
        if (e.dead) continue;
        if (at[-1] != '=') *at++ = ',';
        at = std::to_chars(at, end, e.x).ptr;
        *at++ = ':';
        at = std::to_chars(at, end, e.y).ptr;
    }
    // Kept from frame to frame, so that no frame allocates for it.
    static std::string fields;
    fields.assign(text, at);
    host::SetTrace(scene, fields);
}

void DrawGameFrame() {
    BlitSprite(backgroundSprite, 0, 0, false, false);
    DrawEnemies();
    UpdatePlayer();
    UpdateEnemyShots();
    UpdateExplosions();
    UpdateSmoke();
    DrawHud();
}

void ResetGame() {
    quitRequested = false;
    gameAbandoned = false;
    playerX = 290;
    playerY = 410;
    shotReady = 1;
    shipFrame = 0;
    ClearExplosions();
    ClearEnemyShots();
    ClearSmoke();
    fireTimer = 0;
    score = 0;
    ResetEnemies();
    playerHit = 0;
    fireCooldown = 0;
    stage = 1;
    fireTimerStep = 1;
}

void PlayGame() {
    StartRecordedGame();
    // Every game starts from the same state, whatever the last one left.
    ResetGame();
    // Games started within the same second of the day share a heading; the
    // draws after it vary from game to game.
    leaderHeading = static_cast<int32_t>(std::floor(RndClock() * 360.0f));
    RandomizeTimer();

    ShowWaveTaunt();
    PlaySound(engineSound, true);
    PortalEntrance();

    uint32_t lastFrameTime = timeGetTime();
    while (!quitRequested) {
        if (FrameDue(lastFrameTime)) {
            if (playerHit) {
                // The ship is gone: its death takes the place of this frame.
                playerHit = 0;
                RunDeathSequence();
            } else {
                DrawGameFrame();
            }
            lastFrameTime = timeGetTime();
            TraceFrame("game");
            PresentFrame(false, false);
            MoveEnemies();
        }
        // Input is read on every pass, between frames as well.
        ReadPlayerInput(false);
        if (!fullScreen) PumpMessages();
    }

    StopSound(engineSound, true);
    FadeOutMusic();
    // A game abandoned with Esc is not considered for the table.
    if (gameAbandoned) {
        EndRecordedGame(replay::Ending::Abandoned);
        return;
    }
    CheckHighScore();
    EndRecordedGame(replay::Ending::PlayedOut);
}
