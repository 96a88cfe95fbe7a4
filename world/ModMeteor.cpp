/*
 * Runs the meteor shower in loops of its own, which take over pacing, input and drawing until it
 * returns. A fixed array of meteors is filled once, waits through the banner and then falls; a
 * meteor that is shot or leaves the screen stays in the array, marked gone. The per-frame recount
 * of those marks ends the falling phase. A contact only sets playerHit, and the next due frame
 * then turns to the destruction scenes. Every frame draws the background first and presents last.
 */
#include "world/ModMeteor.h"

#include "hud/ModFont.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Sound.h"
#include "platform/Music.h"
#include "platform/Random.h"
#include "platform/Timing.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "world/ModEnemyShots.h"
#include "world/ModEnemys.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <algorithm>
#include <cmath>

Meteor meteors[MeteorCount];
int32_t meteorsLeft = 0;

namespace {

struct Box {
    int32_t left, top, right, bottom;
};

// Boxes overlap when their intersection is not empty; touching is not enough.
bool Overlap(const Box& a, const Box& b) {
    // A meteor whose left edge is 109 misses a shot spanning 100 to 109, since 109 < 109 is false.
    // A box of zero width or height overlaps nothing.
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

int32_t MeteorImage(const Meteor& m) {
    const auto image = static_cast<int32_t>(std::floor(m.phase));
    switch (m.kind) {
    case 1:
        return asteroid1Sprites[image];
    case 2:
        return asteroid2Sprites[image];
    default:
        return asteroid3Sprites[image];
    }
}

Box MeteorBox(const Meteor& m) {
    // The box takes the size of the image now showing, so it can change as the meteor turns. An id
    // outside the sprite table gives an empty box, which never hits.
    const int32_t id = MeteorImage(m);
    int32_t w = 0, h = 0;
    if (id >= 0 && id < int32_t(spriteTable.size())) {
        w = spriteTable[size_t(id)].width;
        h = spriteTable[size_t(id)].height;
    }
    return {m.x, m.y, m.x + w, m.y + h};
}

// Plain draws scaled to 0..n-1: floor(n * u).
int32_t Draw(int32_t n) {
    return static_cast<int32_t>(std::floor(double(n) * double(Rnd())));
}

void PresentShower() {
    TraceFrame("meteor");
    PresentFrame(false, false);
}

// The ship is gone: the meteors already on screen fall off, the rest are
// cleared, and the Vexan gloats.
void DestructionPath(uint32_t& lastFrameTime) {
    ExplodeShipInShower();
    FadeOutMusic();
    quitRequested = true;
    // Meteors whose top edge is still above the screen are dropped, so the wait below is short:
    // one at y = 0 with speed 4 passes 480 on its 121st frame. meteorsLeft takes in these marks at
    // the next UpdateMeteors.
    for (Meteor& m : meteors) {
        if (m.y < 0) {
            m.gone = 1;
            m.y = 500;
        }
    }
    while (meteorsLeft > 0) {
        if (!FrameDue(lastFrameTime)) continue;
        BlitSprite(backgroundSprite, 0, 0, false, false);
        UpdateEnemyShots();
        UpdateExplosions();
        UpdateSmoke();
        UpdateMeteors();
        DrawHud();
        lastFrameTime = timeGetTime();
        PresentShower();
    }
    // ShowGameOverTaunt sets this to 1 again before it returns.
    playerHit = 0;
    ShowGameOverTaunt();
}

} // namespace

void InitMeteors() {
    meteorsLeft = MeteorCount;
    for (Meteor& m : meteors) {
        // Twenty draws for the kind, of which only the last counts.
        int32_t kind = 0;
        for (int k = 0; k < 20; ++k)
            kind = Draw(2) + 1;
        m.kind = static_cast<uint8_t>(kind);
        m.x = Draw(640);
        // Start heights from 0 to -2879 spread the arrivals out. The slowest case, -2879 at 4
        // pixels a frame, reaches 481 and retires after 840 frames.
        m.y = -Draw(2880);
        m.speed = Draw(2) + 4;
        m.phase = 1;
        m.gone = 0;
    }
}

void MeteorShower() {
    InitMeteors();
    PlayMusic(MusicMeteor);

    // Banner: the ship moves but cannot fire; the meteors wait above.
    int32_t countdown = MeteorBannerFrames;
    bool bannerOn = false;
    uint32_t lastFrameTime = timeGetTime();
    while (countdown > 0) {
        if (FrameDue(lastFrameTime)) {
            BlitSprite(backgroundSprite, 0, 0, false, false);
            UpdatePlayerInShower();
            UpdateEnemyShots();
            UpdateExplosions();
            UpdateSmoke();
            DrawHud();
            if (bannerOn) DrawText(0, 232, "METEOR SHOWER!", true, 0);
            if (playerHit) {
                // A shot left over from the wave: the game ends here, no scene.
                for (Enemy& e : enemies)
                    e.dead = 1;
                quitRequested = true;
                return;
            }
            lastFrameTime = timeGetTime();
            PresentShower();
            --countdown;
            // The banner blinks in steps of five frames: hidden for the first five, shown once
            // countdown reaches 195, hidden again at 190.
            if (countdown % 5 == 0) bannerOn = !bannerOn;
        }
        if (!fullScreen) PumpMessages();
        ReadPlayerInput(true);
    }

    // Falling: until every meteor is shot or has left the bottom.
    for (;;) {
        if (FrameDue(lastFrameTime)) {
            if (playerHit) {
                DestructionPath(lastFrameTime);
                return;
            }
            BlitSprite(backgroundSprite, 0, 0, false, false);
            // The ship goes before UpdateMeteors so that hits are judged on the positions last
            // shown to the player.
            UpdatePlayerInShower();
            UpdateEnemyShots();
            UpdateMeteors();
            UpdateExplosions();
            UpdateSmoke();
            DrawHud();
            lastFrameTime = timeGetTime();
            PresentShower();
        }
        ReadPlayerInput(false);
        if (!fullScreen) PumpMessages();
        if (meteorsLeft <= 0) return;
    }
}

void UpdateMeteors() {
    int32_t goneCount = 0;
    for (Meteor& m : meteors) {
        m.phase += 0.2f;
        m.y += m.speed;
        // The wrap must precede the draw: it keeps the image index within 1 to 8.
        if (std::floor(m.phase) > 8) m.phase = 1;
        if (!m.gone) BlitSprite(MeteorImage(m), int16_t(m.x), int16_t(m.y), false, false);
        // Drawn once more below the visible area, then retired.
        if (m.y > 480 && !m.gone) m.gone = 1;
        if (m.gone) ++goneCount;
    }
    meteorsLeft = MeteorCount - goneCount;
}

void UpdatePlayerInShower() {
    // Against the meteors' positions of the previous frame.
    for (int32_t i = 0; i < MeteorCount; ++i)
        MeteorHitsShip(i);

    if (shotReady == 0 || fireCooldown > 0)
        BlitSprite(playerSprite, playerX, playerY, false, false);
    if (shotReady != 0) {
        BlitSprite(shipLoadSprites[static_cast<int32_t>(std::floor(shipFrame))], playerX, playerY,
                   false, false);
    } else {
        BlitSpriteBlended(shotSprite, shotX, shotY);
        shotY = int16_t(shotY - 8);
        // A shot fired from y = 400 leaves the top on its 51st frame. Raising shotReady here also
        // stops the loop below from finding a hit in that frame.
        if (shotY < 0) ++shotReady;
        // Once the shot is spent no further meteor can be hit: one per shot.
        for (int32_t i = 0; i < MeteorCount; ++i) {
            if (!ShotHitsMeteor(i)) continue;
            Meteor& m = meteors[i];
            // The explosion needs the meteor's position, so it is added before y is moved off the
            // screen.
            AddExplosion(m.x, m.y);
            PlaySound(shotHitSound, false);
            m.gone = 1;
            m.y = 500;
            ++shotReady;
            // Keeps the count right until UpdateMeteors next recounts it from the gone marks, so
            // nothing is subtracted twice.
            --meteorsLeft;
            score += 5;
        }
    }
    fireCooldown = std::max(fireCooldown - 1, 0);
    shipFrame += 0.5f;
    if (shipFrame >= 4) shipFrame = 0;
}

bool ShotHitsMeteor(int32_t i) {
    const Meteor& m = meteors[i];
    // Gone meteors keep moving in UpdateMeteors, so their positions must not be tested.
    if (m.gone) return false;
    const Box shot{shotX, shotY, shotX + 9, shotY + 22};
    return Overlap(MeteorBox(m), shot) && shotReady < 1;
}

void MeteorHitsShip(int32_t i) {
    const Meteor& m = meteors[i];
    if (m.gone) return;
    const Box ship{playerX, playerY, playerX + 84, playerY + 63};
    if (Overlap(MeteorBox(m), ship)) {
        playerHit = 1;
        quitRequested = true;
    }
}

void ExplodeShipInShower() {
    const int16_t x = playerX;
    const int16_t y = playerY;
    PlaySound(playerDieSound, false);
    AddExplosion(x, y);
    AddExplosion(int16_t(x + 30), y);
    AddExplosion(x, int16_t(y + 30));
    AddExplosion(int16_t(x + 30), int16_t(y + 30));
    const int16_t dx[] = {10, 40, 70, 10, 40, 70};
    const int16_t dy[] = {10, 10, 10, 40, 40, 40};
    // Smoke is centred on its point while explosions hang from their top-left corner, hence the
    // separate offsets; all six points lie within the 84 x 63 ship.
    for (int k = 0; k < 6; ++k)
        AddSmoke(int16_t(x + dx[k]), int16_t(y + dy[k]));

    // Until only one puff is left; the meteors keep falling meanwhile.
    uint32_t lastFrameTime = 0;
    // lastSmoke is an index, not a count. With no other smoke about, the six puffs take it from 5
    // straight to -1 on the 37th update, as they all end together.
    while (lastSmoke > 0) {
        if (FrameDue(lastFrameTime)) {
            BlitSprite(backgroundSprite, 0, 0, false, false);
            // With playerHit set, this returns at once and no ship is drawn.
            UpdatePlayer();
            UpdateEnemyShots();
            UpdateExplosions();
            UpdateSmoke();
            UpdateMeteors();
            DrawHud();
            lastFrameTime = timeGetTime();
            PresentShower();
        }
        if (!fullScreen) PumpMessages();
    }
}
