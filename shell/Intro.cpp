#include "shell/Intro.h"

#include "platform/DirectDraw.h"
#include "shell/Form1.h"
#include "transitions/DXTransitions.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace {

constexpr int16_t introWidth = 640, introHeight = 480;

// Without data.lib the sprite has no picture; the intro then shows black.
const Sprite* LoadedSprite(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= spriteTable.size()) return nullptr;
    const Sprite& sprite = spriteTable[static_cast<size_t>(id)];
    return sprite.surface ? &sprite : nullptr;
}

void CopyOpaque(Surface& picture, int32_t id, int32_t x, int32_t y) {
    if (const Sprite* sprite = LoadedSprite(id))
        picture.BltFast(x, y, *sprite->surface, sprite->rect,
                        DDBLTFAST_NOCOLORKEY | DDBLTFAST_WAIT);
}

} // namespace

void PlayIntro(const std::function<void()>& restOfStartUp) {
    backBuffer->ColorFill(nullptr, 0);
    // A new surface is black.
    std::unique_ptr<Surface> picture = CreateSurface(introWidth, introHeight);

    // The splash grows out of the centre: its first frame, at no size, is the
    // black screen alone, and the picture is first read for the frame after.
    RunTransition(15, *picture, introWidth, introHeight, 10, 10, [&] {
        if (restOfStartUp) restOfStartUp();
        if (const Sprite* splash = LoadedSprite(introSprite))
            CopyOpaque(*picture, introSprite, (introWidth - splash->width) / 2,
                       (introHeight - splash->height) / 2);
    });
    Delay(3000);

    CopyOpaque(*picture, backgroundSprite, 0, 0);
    RunTransition(5, *picture, introWidth, introHeight, 10, 30);
    picture.reset();
}
