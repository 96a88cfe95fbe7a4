// The main window's life: start-up, the attract loop, shutdown; and the
// program-wide state every module shares.
#pragma once

#include "platform/Direct_Sound.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- program-wide state (all zero at process start) ----
extern bool fullScreen;
extern bool quitRequested;
// The running game was left with Esc, in whatever scene: it asks for no name.
extern bool gameAbandoned;
extern int32_t score;
extern int32_t leaderHeading;
extern int32_t followAngle;

// Sprite ids: indices into spriteTable.
extern int32_t backgroundSprite, playerSprite, shotSprite, alienSprite;
extern int32_t shipLoadSprites[4];
extern int32_t explosionSprites[6]; // [1..5]
extern int32_t missileSprite, missile2Sprite, redSprite;
extern int32_t mineSprites[2];
extern int32_t yellowSprite, yellow2Sprite, yellow3Sprite;
extern int32_t helpSprite, titleSprite;
extern int32_t portalSprites[6];
extern int32_t vexanSprites[2];
extern int32_t asteroid1Sprites[9], asteroid2Sprites[9], asteroid3Sprites[9]; // [1..8]
extern int32_t introSprite;

// Sound ids.
extern SoundId shotSound, engineSound, enemyExplodeSound, laughSound, playerDieSound, shotHitSound;

// Runs the whole program: window, devices, assets, intro, attract loop,
// shutdown. `args` is the game's command line. Ends by throwing ProcessEnd
// (or WindowClosed from a message pump, which main turns into Form_Unload).
[[noreturn]] void Form_Load(const std::vector<std::string>& args);
// The window's close handler: the stop order, then the end of the process.
[[noreturn]] void Form_Unload();
