// Explosions: five additive images played from the top-left corner of what
// blew up. Purely visual.
#pragma once

#include <cstdint>
#include <vector>

struct Explosion {
    int32_t x;   // left edge
    int32_t y;   // top edge
    float phase; // starts at 1; the image shown is floor(phase)
};

// Records 0..lastExplosion; lastExplosion is -1 when none runs.
extern std::vector<Explosion> explosions;
extern int32_t lastExplosion;

void AddExplosion(int32_t x, int32_t y);
void RemoveExplosion(int32_t index);
// Once per frame: draws every explosion and advances it.
void UpdateExplosions();
// Empties the list (the per-game reset and the shutdown).
void ClearExplosions();
