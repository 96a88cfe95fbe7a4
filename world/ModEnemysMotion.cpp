// The wave in flight: the leader's heading, the chain of followers, the
// bounces and the fire decision.
#include "world/ModEnemys.h"

#include "platform/Random.h"
#include "platform/Timing.h"
#include "shell/Form1.h"
#include "shell/ModMisc.h"
#include "world/ModEnemyShots.h"
#include "world/ModPlayer.h"

#include <cmath>

int32_t leaderTopSince = 0;
float fireTimer = 0;
float fireTimerStep = 1;

namespace {

int16_t Nearest(float v) {
    return static_cast<int16_t>(std::nearbyint(v));
}

// Moves an enemy by its velocity: vx across, vy up.
void Step(Enemy& e) {
    e.x = Nearest(e.x + e.vx);
    e.y = Nearest(e.y - e.vy);
}

// A leader that lingers above the top edge for two seconds is sent back down.
void TopEdge(uint32_t now) {
    const int16_t y = enemies[0].y;
    if (y < 0 && leaderTopSince == -1) {
        leaderTopSince = static_cast<int32_t>(now);
    } else if (y <= 0) {
        if (now - static_cast<uint32_t>(leaderTopSince) >= 2000) {
            leaderHeading = 270;
            enemyDirY[0] = 1;
        }
    } else {
        leaderTopSince = -1;
    }
}

void Fire() {
    const int32_t g = static_cast<int32_t>(std::floor(Rnd() * 1000.0f));
    if (g > 500 - 200 * stage && fireTimer <= 0) {
        int32_t k;
        do {
            k = static_cast<int32_t>(std::floor(Rnd() * 6.0f));
        } while (enemies[k].dead);
        // The range of kinds widens with the stage; 10 launches nothing.
        const float n = static_cast<float>((stage + 1) * 10);
        int32_t v;
        do {
            v = static_cast<int32_t>(std::floor(n * Rnd()));
        } while (v > 50);
        const Enemy& shooter = enemies[k];
        if (v < 10)
            AddEnemyShot(shooter.x, shooter.y, Missile);
        else if (v > 10 && v <= 20)
            AddEnemyShot(shooter.x, shooter.y, HeavyMissile);
        else if (v > 20 && v <= 30)
            AddEnemyShot(shooter.x, shooter.y, Homing);
        else if (v > 30 && v <= 40)
            AddEnemyShot(shooter.x, shooter.y, Mine);
        else if (v > 40 && v <= 50)
            AddEnemyShot(shooter.x, shooter.y, Swinger);
        fireTimer = enemies[1].dead ? 70.0f : static_cast<float>((50 - stage) * 2);
    } else if (fireTimer > 0) {
        fireTimer -= fireTimerStep;
    } else {
        fireTimer = 0;
    }
}

// Bounces inside -20..660 across and -20..295 down. A vertical flip does not
// move the ship back, so one still beyond the line flips again next frame.
void Edges() {
    for (int i = 0; i <= 5; ++i) {
        Enemy& e = enemies[i];
        if (e.x < -20) {
            e.x = 0;
            enemyDirX[i] = -enemyDirX[i];
        }
        if (e.y < -20) enemyDirY[i] = -enemyDirY[i];
        if (e.y > 295) enemyDirY[i] = -enemyDirY[i];
        if (e.x > 660) {
            e.x = 640;
            enemyDirX[i] = -enemyDirX[i];
        }
    }
}

} // namespace

void MoveEnemies() {
    if (enemies[0].dead) return;

    Enemy& leader = enemies[0];
    leader.trailX = leader.x;
    leader.trailY = leader.y;
    leader.vx =
        static_cast<float>(std::sin(static_cast<double>(leaderHeading)) * 10 * enemyDirX[0]);
    leader.vy = static_cast<float>(std::cos(static_cast<double>(leaderHeading)) * 6 * enemyDirY[0]);
    Step(leader);

    TopEdge(timeGetTime());

    // The clock draw is the same all through one wall-clock second.
    const float u = RndClock();
    if (std::floor(u * 10.0f) > 2) leaderHeading = static_cast<int32_t>(std::floor(u * 360.0f));

    // Each follower steers by the point its predecessor last left, and only
    // while it is more than 32 pixels from it.
    for (int i = 1; i <= 5; ++i) {
        const Enemy& ahead = enemies[i - 1];
        Enemy& e = enemies[i];
        if (Distance(ahead.trailX, ahead.trailY, e.x, e.y) > 32) {
            e.trailX = e.x;
            e.trailY = e.y;
            followAngle =
                static_cast<int32_t>(std::nearbyint(AngleTo(ahead.trailX, ahead.trailY, e.x, e.y)));
            e.vx = static_cast<float>(std::sin(static_cast<double>(followAngle)) * (10 + i) *
                                      enemyDirX[i]);
            e.vy = static_cast<float>(std::cos(static_cast<double>(followAngle)) * (6 + i) *
                                      enemyDirY[i]);
            Step(e);
        }
    }

    Fire();
    Edges();
}
