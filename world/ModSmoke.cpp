#include "world/ModSmoke.h"

#include "platform/DirectDraw.h"

#include <cmath>

std::vector<SmokePuff> smokePuffs;
int32_t lastSmoke = -1;
int32_t smokeFrames[12];

void AddSmoke(int32_t x, int32_t y) {
    lastSmoke += 1;
    smokePuffs.resize(static_cast<size_t>(lastSmoke) + 1);
    smokePuffs[lastSmoke] = SmokePuff{x, y, 0.0f};
}

void RemoveSmoke(int32_t index) {
    if (index < 0 || index > lastSmoke) return;
    smokePuffs.erase(smokePuffs.begin() + index);
    lastSmoke -= 1;
}

void UpdateSmoke() {
    if (lastSmoke < 0) return;
    // Each puff is drawn and advanced once, in order; those still drifting
    // close up behind in the same pass (as removing each spent one in turn
    // would leave them).
    int32_t kept = 0;
    for (int32_t i = 0; i <= lastSmoke; ++i) {
        SmokePuff& s = smokePuffs[i];
        const int32_t id = smokeFrames[static_cast<int>(std::floor(s.phase))];
        // A puff is centred on its point whatever the size of its image.
        int32_t w = 0, h = 0;
        if (id >= 0 && id <= lastSprite) {
            w = spriteTable[id].width;
            h = spriteTable[id].height;
        }
        BlitSpriteBlended(id, static_cast<int16_t>(s.x - w / 2), static_cast<int16_t>(s.y - h / 2));
        s.phase = s.phase + 0.3f;
        if (!(s.phase > 11.0f)) smokePuffs[kept++] = s;
    }
    smokePuffs.resize(static_cast<size_t>(kept));
    lastSmoke = kept - 1;
}

void ClearSmoke() {
    smokePuffs.clear();
    lastSmoke = -1;
}
