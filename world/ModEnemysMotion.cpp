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

// A leader that lingers above the top edge for two seconds is sent back down:
// true on a frame that does so. Its vertical sign is set once the heading it
// will fly is known (see Edges).
bool TopEdge(uint32_t now) {
    const int16_t y = enemies[0].y;
    if (y < 0 && leaderTopSince == -1) {
        leaderTopSince = static_cast<int32_t>(now);
    } else if (y <= 0) {
        if (now - static_cast<uint32_t>(leaderTopSince) >= 2000) {
            leaderHeading = 270;
            return true;
        }
    } else {
        leaderTopSince = -1;
    }
    return false;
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

// The direction sign that makes a move along `along` (the sine or cosine of
// the heading) come out positive, or negative.
int32_t SignFor(double along, bool positive) {
    return (along > 0) == positive ? 1 : -1;
}

// Bounces inside -20..660 across and -20..295 down. A bounce points the ship
// back inside rather than flipping its sign, so one still beyond the line on
// the next frame keeps heading in instead of turning out again. The leader's
// next heading is known, so its signs are set for that heading; a follower's
// next course is not, so it turns only when its move of this frame took it
// outward. `sentBack`: the leader has lingered above the top and must come
// down; `moved`: which followers moved this frame.
void Edges(bool sentBack, const bool moved[6]) {
    const double across = std::sin(static_cast<double>(leaderHeading));
    const double up = std::cos(static_cast<double>(leaderHeading));
    Enemy& leader = enemies[0];
    if (leader.x < -20) {
        leader.x = 0;
        enemyDirX[0] = SignFor(across, true);
    }
    if (leader.y < -20 || sentBack) enemyDirY[0] = SignFor(up, false);
    if (leader.y > 295) enemyDirY[0] = SignFor(up, true);
    if (leader.x > 660) {
        leader.x = 640;
        enemyDirX[0] = SignFor(across, false);
    }
    for (int i = 1; i <= 5; ++i) {
        Enemy& e = enemies[i];
        if (e.x < -20) {
            e.x = 0;
            if (moved[i] && e.vx < 0) enemyDirX[i] = -enemyDirX[i];
        }
        if (e.y < -20 && moved[i] && e.vy > 0) enemyDirY[i] = -enemyDirY[i];
        if (e.y > 295 && moved[i] && e.vy < 0) enemyDirY[i] = -enemyDirY[i];
        if (e.x > 660) {
            e.x = 640;
            if (moved[i] && e.vx > 0) enemyDirX[i] = -enemyDirX[i];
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

    const bool sentBack = TopEdge(timeGetTime());

    // The clock draw is the same all through one wall-clock second.
    const float u = RndClock();
    if (std::floor(u * 10.0f) > 2) leaderHeading = static_cast<int32_t>(std::floor(u * 360.0f));

    // Each follower steers by the point its predecessor last left, and only
    // while it is more than 32 pixels from it.
    bool moved[6] = {true, false, false, false, false, false};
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
            moved[i] = true;
        }
    }

    Fire();
    Edges(sentBack, moved);
}
