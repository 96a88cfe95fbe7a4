// The enemy wave: its records, the portal entrance, its motion and fire, and
// the Vexan's taunts before each wave and after the player's death.
#pragma once

#include <cstdint>
#include <string>

struct Enemy {
    int16_t x;      // left edge
    int16_t y;      // top edge
    float vx;       // horizontal velocity of the last move
    float vy;       // vertical velocity of the last move; positive moves up
    int16_t dead;   // non-zero once destroyed
    int16_t trailX; // position before the last move
    int16_t trailY;
};

// ---- the wave ----
// Live enemies occupy the lowest indices; index 0 is the leader and is dead
// only when the whole wave is.
extern Enemy enemies[6];
// Direction signs (+1 or -1) belong to the index, not to the ship.
extern int32_t enemyDirX[6];
extern int32_t enemyDirY[6];

// ---- motion and fire ----
extern int32_t leaderTopSince; // clock value when the leader went above the top; -1 none
extern float fireTimer;        // countdown until the wave may fire again
extern float fireTimerStep;    // taken off fireTimer each frame

// ---- taunts ----
extern std::string waveTaunts[31];
extern int32_t waveTauntIndex; // last shown; -1 right after a shuffle
extern std::string gameOverTaunts[36];
extern int32_t gameOverTauntIndex;

// All six alive at (280, 220) with both direction signs +1.
void ResetEnemies();
// Marks the enemy dead and keeps the live ones packed at the front; an index
// outside 0..5 is ignored.
void KillEnemy(int32_t index);
// True when the enemy at index is alive and the shot's 9 x 22 box at (x, y)
// overlaps its 56 x 21 box.
bool ShotHitsEnemy(int16_t x, int16_t y, int32_t index);
// Draws every live enemy.
void DrawEnemies();
// The new wave spirals out of the portal; a paced loop of its own.
void PortalEntrance();
// One frame of the wave's flight and fire.
void MoveEnemies();

// Fills both lists and shuffles them.
void InitTaunts();
void ShuffleWaveTaunts();
void ShuffleGameOverTaunts();
// The Vexan's appearance before a wave (140 frames).
void ShowWaveTaunt();
// The Vexan's appearance after the player's death; sets playerHit at its end.
void ShowGameOverTaunt();
