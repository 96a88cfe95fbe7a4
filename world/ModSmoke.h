// Smoke puffs: twelve additive images drawn centred on their point. Purely
// visual.
#pragma once

#include <cstdint>
#include <vector>

struct SmokePuff {
    int32_t x;   // centre
    int32_t y;   // centre
    float phase; // starts at 0; the image shown is floor(phase)
};

// Records 0..lastSmoke; lastSmoke is -1 when none runs.
extern std::vector<SmokePuff> smokePuffs;
extern int32_t lastSmoke;
// Sprite ids of smoke1.bmp .. smoke12.bmp.
extern int32_t smokeFrames[12];

void AddSmoke(int32_t x, int32_t y);
void RemoveSmoke(int32_t index);
// Once per frame: draws every puff and advances it.
void UpdateSmoke();
// Empties the list.
void ClearSmoke();
