// The wave's records, drawing, and the portal through which each wave enters.
#include "world/ModEnemys.h"

#include "hud/ModFont.h"
#include "platform/DirectDraw.h"
#include "platform/Timing.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/ModMisc.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <cmath>
#include <utility>

Enemy enemies[6] = {};
int32_t enemyDirX[6] = {1, 1, 1, 1, 1, 1};
int32_t enemyDirY[6] = {1, 1, 1, 1, 1, 1};

namespace {

// Size of a loaded picture; a sprite id that was never loaded has none.
int32_t SpriteWidth(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(spriteTable.size()) ? spriteTable[id].width : 0;
}
int32_t SpriteHeight(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(spriteTable.size()) ? spriteTable[id].height : 0;
}

int16_t Nearest(double v) {
    return static_cast<int16_t>(std::nearbyint(v));
}

// Strict box overlap: boxes that only touch do not overlap.
bool BoxesOverlap(int32_t ax, int32_t ay, int32_t aw, int32_t ah, int32_t bx, int32_t by,
                  int32_t bw, int32_t bh) {
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

constexpr double CircleX = 300, CircleY = 220;
constexpr int32_t MaxRadius = 75;

// Places an enemy on the entrance circle.
void PlaceOnCircle(Enemy& e, float angle, int32_t radius) {
    e.x = Nearest(std::sin(static_cast<double>(angle)) * radius + CircleX);
    e.y = Nearest(std::cos(static_cast<double>(angle)) * radius + CircleY);
}

// The entrance's own state: one circle angle per ship, the widening radius
// and the loop's time stamp.
struct Entrance {
    float angle[6] = {0, 0, 0, 0, 0, 0};
    int32_t radius = 10;
    uint32_t stamp = 0;

    // The playfield under the portal image, before the phase moves on.
    void Frame(int32_t portalImage) {
        BlitSprite(backgroundSprite, 0, 0, false, false);
        BlitSprite(shipLoadSprites[static_cast<int>(std::floor(shipFrame))], playerX, playerY,
                   false, false);
        shipFrame += 0.5f;
        if (shipFrame >= 4) shipFrame = 0;
        const int32_t portal = portalSprites[portalImage];
        BlitSpriteBlended(portal, static_cast<int16_t>((640 - SpriteWidth(portal)) / 2),
                          static_cast<int16_t>((480 - SpriteHeight(portal)) / 2));
    }

    // The rest of the frame: the circle widens, the ships move on it, the
    // effects run and the frame is shown. False when the ship was hit.
    bool MoveAndPresent() {
        if (radius < MaxRadius) radius += 1;
        PlaceOnCircle(enemies[0], angle[0], radius);
        angle[0] += 0.1f;
        // A follower moves only while it is more than 5 pixels from its
        // predecessor's x at the fixed trail height.
        for (int i = 1; i <= 5; ++i) {
            const Enemy& ahead = enemies[i - 1];
            Enemy& e = enemies[i];
            if (Distance(ahead.x, ahead.trailY, e.x, e.y) > 5) {
                angle[i] += 0.1f;
                PlaceOnCircle(e, angle[i], radius);
            }
        }
        for (float& a : angle)
            if (a > 6.28) a = 0;

        DrawEnemies();
        UpdateEnemyShots();
        UpdateExplosions();
        UpdateSmoke();
        DrawHud();
        if (playerHit) {
            RunDeathSequence();
            return false;
        }
        stamp = timeGetTime();
        TraceFrame("portal");
        PresentFrame(false, !fullScreen);
        return true;
    }

    // Every pass, frame or not: the player may steer but not fire.
    void Pass() {
        ReadPlayerInput(true);
        if (!fullScreen) PumpMessages();
    }
};

} // namespace

void ResetEnemies() {
    for (int i = 0; i <= 5; ++i) {
        enemies[i].dead = 0;
        enemies[i].x = 280;
        enemies[i].y = 220;
        enemyDirY[i] = 1;
        enemyDirX[i] = 1;
    }
}

void KillEnemy(int32_t index) {
    if (index < 0 || index > 5) return;
    enemies[index].dead = 1;
    // One pass carries the dead record past every live one behind it; the
    // direction signs stay with their index.
    for (int j = 0; j <= 4; ++j)
        if (enemies[j].dead && !enemies[j + 1].dead) std::swap(enemies[j], enemies[j + 1]);
}

bool ShotHitsEnemy(int16_t x, int16_t y, int32_t index) {
    if (index < 0 || index > 5) return false;
    const Enemy& e = enemies[index];
    if (e.dead) return false;
    return BoxesOverlap(x, y, 9, 22, e.x, e.y, 56, 21);
}

void DrawEnemies() {
    for (const Enemy& e : enemies)
        if (!e.dead) BlitSprite(alienSprite, e.x, e.y, false, false);
}

void PortalEntrance() {
    if (playerHit || enemies[0].dead) return;
    leaderHeading = -90;

    const int16_t startX = static_cast<int16_t>((640 - SpriteWidth(alienSprite)) / 2);
    const int16_t startY = static_cast<int16_t>((480 - SpriteHeight(alienSprite)) / 2);
    for (Enemy& e : enemies) {
        e.x = e.trailX = startX;
        e.y = e.trailY = startY;
    }

    Entrance entrance;
    // Opening: the portal turns through images 0..4, then keeps cycling 2..4.
    float p = 0;
    int32_t cycles = 10;
    while (cycles > 0) {
        if (FrameDue(entrance.stamp)) {
            entrance.Frame(static_cast<int32_t>(std::floor(p)));
            p += 0.1f;
            if (p >= 5) {
                p = 2;
                cycles -= 1;
            }
            if (!entrance.MoveAndPresent()) return;
        }
        entrance.Pass();
    }
    // Closing: images 3 down to 0.
    p = 3;
    while (p > 0) {
        if (FrameDue(entrance.stamp)) {
            entrance.Frame(static_cast<int32_t>(std::floor(p)));
            p -= 0.1f;
            if (!entrance.MoveAndPresent()) return;
        }
        entrance.Pass();
    }
}
