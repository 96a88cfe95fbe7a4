#include "world/ModPlayer.h"

#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/Pause.h"
#include "platform/Random.h"
#include "platform/host/pad.h"
#include "shell/Form1.h"
#include "world/ModEnemys.h"
#include "world/ModExplosions.h"
#include "world/ModMeteor.h"

#include <algorithm>
#include <cmath>

int16_t playerX = 290;
int16_t playerY = 410;
float shipFrame = 0;
int16_t shotX = 0, shotY = 0;
int32_t shotReady = 1;
int32_t fireCooldown = 0;
int16_t playerHit = 0;
int32_t stage = 1;

namespace {

constexpr int32_t RightmostX = 555; // the 84-pixel ship then ends at x = 639

// The frame the keys and the pad last slid the ship in: they slide it once a
// frame, however often the input is read between frames.
uint32_t steeredInFrame = 0;

// The last enemy of the wave is down: the next wave is announced and enters,
// perhaps after a meteor shower.
void ClearStage() {
    // Once the game is over no stage is cleared: the ship is destroyed and its
    // last shot, still flying while it burns, has downed the last enemy.
    if (quitRequested) return;
    StopSound(engineSound, true);
    stage += 1;
    const float u = RndClock();
    if (stage % 2 == 0 && std::floor(u * 100.0f) > 60) MeteorShower();
    if (playerHit) return; // the ship died in the shower
    ShowWaveTaunt();
    ResetEnemies();
    PlaySound(engineSound, true);
    PortalEntrance();
    if (stage % 5 == 0) fireTimerStep += 0.25f;
}

} // namespace

void ReadPlayerInput(bool noFire) {
    // Whatever reads the player's input now is a scene of a game in play.
    AllowPause(true);
    PollMouse();
    PollKeyboard();
    PollPad();
    if (KeyDown(Scan::Esc) || PadDown(host::PadBack)) {
        // The game is over once the scene running now has ended; it is
        // abandoned even if Esc is up again by then.
        quitRequested = true;
        gameAbandoned = true;
    }

    // A large motion is summed wide and clamped, so the ship never wraps round.
    if (mouseDeltaX != 0) {
        int64_t x = int64_t{playerX} + mouseDeltaX;
        if (x < 0) x = 0;
        if (x > RightmostX) x = RightmostX;
        playerX = static_cast<int16_t>(x);
    }
    if (playerX < 0) playerX = 0;
    if (playerX > RightmostX) playerX = RightmostX;

    // The keys and the pad slide the ship as well, within the same bounds.
    if (steeredInFrame != framesShown) {
        steeredInFrame = framesShown;
        if (const int32_t step = SteerStep(); step != 0)
            playerX = static_cast<int16_t>(std::clamp<int32_t>(playerX + step, 0, RightmostX));
    }

    const bool leftDown = (mouseButtons[0] & 0x80) != 0;
    if (!noFire && (leftDown || FireHeld()) && shotReady > 0 && fireCooldown == 0) {
        PlaySound(shotSound, false);
        shotReady -= 1;
        shotX = static_cast<int16_t>(playerX + 40);
        shotY = static_cast<int16_t>(playerY - 10);
        fireCooldown = 10;
    }
}

void UpdatePlayer() {
    if (playerHit) return;

    if (shotReady == 0 || fireCooldown > 0)
        BlitSprite(playerSprite, playerX, playerY, false, false);
    if (shotReady != 0) {
        BlitSprite(shipLoadSprites[static_cast<int>(std::floor(shipFrame))], playerX, playerY,
                   false, false);
    } else {
        BlitSpriteBlended(shotSprite, shotX, shotY);
        shotY = static_cast<int16_t>(shotY - 8);
        if (shotY < 0) shotReady += 1; // spent once it leaves the top edge

        // One enemy at most per shot: the first live one it touches, in index order.
        for (int32_t s = 0; s <= 5; ++s) {
            if (!(ShotHitsEnemy(shotX, shotY, s) && shotReady < 1)) continue;
            shotReady += 1;
            PlaySound(enemyExplodeSound, false);
            score += 5;
            AddExplosion(enemies[s].x, enemies[s].y);
            KillEnemy(s);
            if (enemies[0].dead) ClearStage();
            break;
        }
    }

    if (fireCooldown > 0) fireCooldown -= 1;
    shipFrame += 0.5f;
    if (shipFrame >= 4) shipFrame = 0;
}
