#include "world/ModExplosions.h"

#include "platform/DirectDraw.h"
#include "shell/Form1.h"

#include <cmath>

std::vector<Explosion> explosions;
int32_t lastExplosion = -1;

void AddExplosion(int32_t x, int32_t y) {
    lastExplosion += 1;
    explosions.resize(static_cast<size_t>(lastExplosion) + 1);
    explosions[lastExplosion] = Explosion{x, y, 1.0f};
}

void RemoveExplosion(int32_t index) {
    if (index < 0 || index > lastExplosion) return;
    explosions.erase(explosions.begin() + index);
    lastExplosion -= 1;
}

void UpdateExplosions() {
    if (lastExplosion < 0) return;
    // Each explosion is drawn and advanced once, in order; those still burning
    // close up behind in the same pass (as removing each spent one in turn
    // would leave them), so many ending in one frame cost no more than one.
    int32_t kept = 0;
    for (int32_t i = 0; i <= lastExplosion; ++i) {
        Explosion& e = explosions[i];
        BlitSpriteBlended(explosionSprites[static_cast<int>(std::floor(e.phase))],
                          static_cast<int16_t>(e.x), static_cast<int16_t>(e.y));
        e.phase = e.phase + 0.2f;
        if (!(e.phase > 5.0f)) explosions[kept++] = e;
    }
    explosions.resize(static_cast<size_t>(kept));
    lastExplosion = kept - 1;
}

void ClearExplosions() {
    explosions.clear();
    lastExplosion = -1;
}
