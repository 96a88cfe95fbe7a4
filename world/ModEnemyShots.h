// Everything the enemy wave launches at the player: missiles, the two-hit
// heavy missile, the homing red shot, the crawling mine and the swinging
// yellow shot, kept in one growable list.
#pragma once

#include <cstdint>
#include <vector>

enum EnemyShotKind : int32_t {
    Missile = 0,
    HeavyMissile = 1,
    Homing = 2,
    Mine = 3,
    Swinger = 4,
};

struct EnemyShot {
    int32_t x;     // left edge
    int32_t y;     // top edge
    float phase;   // Mine: animation phase; Swinger: swing velocity (+1 / -1)
    int32_t kind;  // EnemyShotKind
    int32_t timer; // Mine: clock value when it armed; Swinger: sideways offset
    int16_t armed; // Mine: reached the bottom band
};

// Records 0..lastEnemyShot; lastEnemyShot is -1 when the list is empty.
extern std::vector<EnemyShot> enemyShots;
extern int32_t lastEnemyShot;

// Appends a projectile of `kind` with its top-left corner at (x, y).
void AddEnemyShot(int32_t x, int32_t y, int32_t kind);
// Takes one record out; the later ones move down one place.
void RemoveEnemyShot(int32_t index);
// True when that projectile touches the ship (sets playerHit) or the
// player's shot in flight (the shot is spent).
bool CheckEnemyShotHit(int16_t index);
// Once per frame: moves, draws, tests and retires every projectile.
void UpdateEnemyShots();
// Empties the list (the per-game reset and the shutdown).
void ClearEnemyShots();
