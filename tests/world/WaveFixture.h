// A headless windowed playfield at the start of a game, with no pictures
// loaded unless a test adds its own.
#pragma once

#include "hud/ModFont.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"
#include "platform/host/headless/trace.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "world/ModEnemyShots.h"
#include "world/ModEnemys.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Places enemy i at (x, y) with its trail there too.
inline void Place(int i, int16_t x, int16_t y) {
    enemies[i].x = enemies[i].trailX = x;
    enemies[i].y = enemies[i].trailY = y;
}

class WaveTest : public testing::Test {
  protected:
    // A fresh host and playfield; a test may call it again for each of its
    // cases (WaveFixture.cpp).
    void SetUp() override;
    void TearDown() override {
        headless::KeepTrace(false);
        CloseDirectInput();
        CloseDisplay();
    }

    // Every sprite id points at nothing: drawing is a no-op.
    static void ForgetSprites() {
        for (int32_t* id :
             {&backgroundSprite, &playerSprite, &shotSprite, &alienSprite, &missileSprite,
              &missile2Sprite, &redSprite, &yellowSprite, &yellow2Sprite, &yellow3Sprite,
              &helpSprite, &titleSprite, &introSprite, &fontSprite})
            *id = -1;
        for (int32_t& id : mineSprites)
            id = -1;
        for (int32_t& id : vexanSprites)
            id = -1;
        for (int32_t& id : shipLoadSprites)
            id = -1;
        for (int32_t& id : explosionSprites)
            id = -1;
        for (int32_t& id : portalSprites)
            id = -1;
        for (int32_t& id : smokeFrames)
            id = -1;
    }

    // Appends a w x h sprite of one colour; returns its id.
    static int32_t AddSprite(int32_t w, int32_t h, uint16_t color) {
        Sprite s{};
        s.surface = CreateSurface(int16_t(w), int16_t(h));
        s.surface->ColorFill(nullptr, color);
        s.rect = Rect{0, 0, w, h};
        s.colorKeyed = 0;
        s.visible = 1;
        s.width = w;
        s.height = h;
        spriteTable.push_back(std::move(s));
        return ++lastSprite;
    }

    // Runs a scene until frame `frame` has been presented (the window is then
    // closed under it); false if the scene ended first. (In WaveFixture.cpp,
    // so that the tests of a wave do not rebuild with the host's script.)
    static bool RunUntilFrame(int32_t frame, const std::function<void()>& scene);

    // Presented frames traced under `scene`.
    static int CountScene(const std::string& scene) {
        int n = 0;
        for (const std::string& line : headless::TraceLines())
            if (line.find(" scene=" + scene + " ") != std::string::npos ||
                line.ends_with(" scene=" + scene))
                ++n;
        return n;
    }
};
