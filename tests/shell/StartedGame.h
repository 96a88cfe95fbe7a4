// The program's start-up as the game tests need it: a 640 x 480 window, the
// devices, every picture and sound, the font, the table of the archive in use
// and the taunts; no choice of the score archive and no intro.
#pragma once

#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "shell/ModMisc.h"
#include "world/ModEnemyShots.h"
#include "world/ModEnemys.h"
#include "world/ModExplosions.h"
#include "world/ModSmoke.h"

inline void StartGameWithoutIntro(bool fullScreenDisplay = false) {
    if (fullScreenDisplay)
        InitFullScreen(640, 480, 16, false);
    else
        InitWindowed(640, 480);
    InitDirectInput();
    InitDirectSound();
    LoadSprites();
    LoadSounds();
    LoadFont();
    LoadHighScores();
    InitTaunts();
}

// Undoes StartGameWithoutIntro: the lists a game filled emptied, the devices
// and the display (windowed or full screen) closed.
inline void StopGameWithoutIntro() {
    ClearExplosions();
    ClearEnemyShots();
    ClearSmoke();
    CloseDirectSound();
    CloseDirectInput();
    CloseDisplay();
}
