#include "world/ModEnemyShots.h"

#include "platform/DirectDraw.h"
#include "platform/Direct_Sound.h"
#include "platform/Timing.h"
#include "shell/Form1.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"

#include <cmath>

std::vector<EnemyShot> enemyShots;
int32_t lastEnemyShot = -1;

namespace {

struct KindInfo {
    int32_t width, height, score;
};
// Box sizes and the points a projectile is worth when it collides. The mine's
// box is the larger one only on the frame its phase has wrapped to 0.
constexpr KindInfo kinds[5] = {
    {39, 53, 2},  // Missile
    {39, 71, 3},  // HeavyMissile
    {25, 24, 4},  // Homing
    {36, 35, 13}, // Mine
    {19, 21, 16}, // Swinger
};

constexpr int32_t ShipWidth = 84, ShipHeight = 63;
constexpr int32_t ShotWidth = 9, ShotHeight = 22;
constexpr int32_t BottomBand = 430;
constexpr uint32_t MineFuse = 1000;

// Boxes that only touch do not overlap.
bool Overlap(int32_t l1, int32_t t1, int32_t r1, int32_t b1, int32_t l2, int32_t t2, int32_t r2,
             int32_t b2) {
    return l1 < r2 && l2 < r1 && t1 < b2 && t2 < b1;
}

void MoveAndDraw(EnemyShot& s) {
    switch (s.kind) {
    case Missile:
        s.y += 6;
        BlitSprite(missileSprite, static_cast<int16_t>(s.x), static_cast<int16_t>(s.y), false,
                   false);
        break;
    case HeavyMissile:
        s.y += 6;
        BlitSprite(missile2Sprite, static_cast<int16_t>(s.x), static_cast<int16_t>(s.y), false,
                   false);
        break;
    case Homing: {
        // It drifts toward the ship, or toward the player's shot while that flies.
        const int32_t target = shotReady > 0 ? playerX : shotX;
        if (s.x < target)
            s.x += 1;
        else
            s.x -= 1;
        s.y += 2;
        BlitSprite(redSprite, static_cast<int16_t>(s.x), static_cast<int16_t>(s.y), false, false);
        break;
    }
    case Mine:
        if (s.y >= BottomBand) {
            // In the bottom band it crawls toward the ship and bursts a second
            // after it got there.
            if (s.x < playerX)
                s.x += 2;
            else
                s.x -= 2;
            if (!s.armed) {
                s.armed = 1;
                s.timer = static_cast<int32_t>(timeGetTime());
            } else if (timeGetTime() - static_cast<uint32_t>(s.timer) > MineFuse) {
                AddExplosion(s.x, s.y - 5);
                s.y = 700;
            }
        } else {
            s.y += 2;
        }
        s.phase = s.phase + 0.05f;
        if (s.phase >= 2.0f) s.phase = 0.0f;
        BlitSprite(mineSprites[static_cast<int>(std::floor(s.phase))], static_cast<int16_t>(s.x),
                   static_cast<int16_t>(s.y), false, false);
        break;
    case Swinger: {
        // The sideways offset swings between -16 and 16; two fainter images
        // trail above the shot.
        s.timer = static_cast<int32_t>(std::nearbyint(static_cast<float>(s.timer) + s.phase));
        if (s.timer > 15 || s.timer < -15) s.phase = -s.phase;
        s.y += 2;
        s.x = static_cast<int32_t>(std::nearbyint(s.x + s.timer / 2.0));
        BlitSpriteBlended(yellow3Sprite, static_cast<int16_t>(s.x), static_cast<int16_t>(s.y - 9));
        BlitSpriteBlended(yellow2Sprite, static_cast<int16_t>(s.x), static_cast<int16_t>(s.y - 4));
        BlitSpriteBlended(yellowSprite, static_cast<int16_t>(s.x), static_cast<int16_t>(s.y));
        break;
    }
    default:
        break;
    }
}

} // namespace

void AddEnemyShot(int32_t x, int32_t y, int32_t kind) {
    lastEnemyShot += 1;
    enemyShots.resize(static_cast<size_t>(lastEnemyShot) + 1);
    enemyShots[lastEnemyShot] = EnemyShot{x, y, 1.0f, kind, 0, 0};
}

void RemoveEnemyShot(int32_t index) {
    if (index < 0 || index > lastEnemyShot) return;
    enemyShots.erase(enemyShots.begin() + index);
    lastEnemyShot -= 1;
}

bool CheckEnemyShotHit(int16_t index) {
    if (index > lastEnemyShot || index < 0) return false;
    const EnemyShot& s = enemyShots[index];
    if (s.kind < 0 || s.kind > 4) return false;
    int32_t w = kinds[s.kind].width, h = kinds[s.kind].height;
    if (s.kind == Mine && s.phase == 0.0f) {
        w = 39;
        h = 40;
    }
    const int32_t r = s.x + w, b = s.y + h;
    // The ship is tested first: a projectile touching both destroys the ship.
    if (Overlap(s.x, s.y, r, b, playerX, playerY, playerX + ShipWidth, playerY + ShipHeight)) {
        playerHit = 1;
        return true;
    }
    if (shotReady == 0 &&
        Overlap(s.x, s.y, r, b, shotX, shotY, shotX + ShotWidth, shotY + ShotHeight)) {
        PlaySound(shotHitSound, false);
        shotReady += 1;
        shotY = -1; // the shot is spent
        return true;
    }
    return false;
}

void UpdateEnemyShots() {
    if (lastEnemyShot < 0) return;
    // Each projectile is moved and tested exactly once, in order; those that
    // fly on close up behind in the same pass (as removing each spent one in
    // turn would leave them), so many ending in one frame cost no more than one.
    int32_t kept = 0;
    for (int32_t i = 0; i <= lastEnemyShot; ++i) {
        MoveAndDraw(enemyShots[i]);
        bool fliesOn;
        if (CheckEnemyShotHit(static_cast<int16_t>(i))) {
            EnemyShot& s = enemyShots[i];
            score += kinds[s.kind].score;
            AddExplosion(s.x, s.y);
            // The heavy missile takes two hits: it flies on as a plain one.
            fliesOn = s.kind == HeavyMissile;
            if (fliesOn) s.kind = Missile;
        } else {
            fliesOn = !(enemyShots[i].y > 480);
        }
        if (fliesOn) enemyShots[kept++] = enemyShots[i];
    }
    enemyShots.resize(static_cast<size_t>(kept));
    lastEnemyShot = kept - 1;
}

void ClearEnemyShots() {
    enemyShots.clear();
    lastEnemyShot = -1;
}
