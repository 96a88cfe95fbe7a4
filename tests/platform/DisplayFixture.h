// A headless windowed display and hand-made sprites for the platform tests.
#pragma once

#include "platform/DirectDraw.h"

#include <gtest/gtest.h>

#include <functional>

class DisplayTest : public testing::Test {
  protected:
    void SetUp() override { InitWindowed(640, 480); }
    void TearDown() override { CloseDisplay(); }

    // Appends a sprite whose pixel (c, r) is pixel(c, r); returns its id.
    static int32_t AddSprite(int32_t w, int32_t h, const std::function<uint16_t(int, int)>& pixel,
                             bool keyed = false, uint16_t key = 0, bool visible = true) {
        Sprite s{};
        s.surface = CreateSurface(int16_t(w), int16_t(h));
        uint16_t* p = s.surface->Pixels();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                p[r * s.surface->Pitch() + c] = pixel(c, r);
        if (keyed) s.surface->SetColorKey(key);
        s.rect = Rect{0, 0, w, h};
        s.colorKeyed = keyed;
        s.visible = visible;
        s.width = w;
        s.height = h;
        spriteTable.push_back(std::move(s));
        return ++lastSprite;
    }

    // Fills the back buffer with a pattern that differs from pixel to pixel.
    static void FillBackground() {
        uint16_t* p = backBuffer->Pixels();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                p[y * 640 + x] = uint16_t((x * 7 + y * 13) & 0x0F0F);
    }
    static uint16_t Background(int x, int y) { return uint16_t((x * 7 + y * 13) & 0x0F0F); }
};
