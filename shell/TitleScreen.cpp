#include "shell/TitleScreen.h"

#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Music.h"
#include "platform/Pause.h"
#include "platform/Timing.h"
#include "platform/hall/HallClient.h"
#include "platform/host/host.h"
#include "shell/Form1.h"

#include <string>

namespace {

constexpr int32_t TitleRestY = 40;
constexpr int32_t Step = 4;
constexpr uint32_t BlinkMs = 100;
constexpr uint32_t PhaseSeconds = 30;
constexpr int32_t HelpGoneY = -480;

int32_t SpriteWidth(int32_t id) {
    return id >= 0 && id < int32_t(spriteTable.size()) ? spriteTable[size_t(id)].width : 0;
}
int32_t SpriteHeight(int32_t id) {
    return id >= 0 && id < int32_t(spriteTable.size()) ? spriteTable[size_t(id)].height : 0;
}

// Esc, or the pad's Back: leave the program.
bool QuitDown() {
    return KeyDown(Scan::Esc) || PadDown(host::PadBack);
}
// Enter or Space, or the pad's A or Start: start a game, as a click does.
bool StartDown() {
    return KeyDown(Scan::Enter) || KeyDown(Scan::Space) || PadDown(host::PadA) ||
           PadDown(host::PadStart);
}

// H, or the pad's Y: the hall of fame's table, when there is a hall.
constexpr int HKey = 35;
bool WorldTableDown() {
    return KeyDown(HKey) || PadDown(host::PadY);
}

void PresentTitle(int32_t titleY, int32_t helpY) {
    if (host::Tracing())
        host::SetTrace("title",
                       " titleY=" + std::to_string(titleY) + " helpY=" + std::to_string(helpY));
    PresentFrame(false, false);
}

} // namespace

bool TitleScreen() {
    const int32_t titleW = SpriteWidth(titleSprite);
    const int32_t titleH = SpriteHeight(titleSprite);
    const int32_t helpH = SpriteHeight(helpSprite);
    const auto titleX = int16_t((640 - titleW) / 2);

    int32_t titleY = -titleH;
    int32_t helpY = -helpH;
    bool showingHelp = false;
    bool blink = false;
    uint32_t blinkTime = timeGetTime();
    uint32_t phaseTime = timeGetTime();
    bool done = false;
    bool escPressed = false;
    uint32_t lastFrameTime = 0;

    // No game runs here to pause; the platform's messages use the game's font.
    AllowPause(false);
    SetMessageFont(fontSprite);
    PlayMusic(MusicTitle);
    UnacquireKeyboard();
    AcquireKeyboard();
    // Only an Esc pressed while the title shows quits. The Esc that just left
    // a game may still be down (a quick tap outlasts the way back here), or
    // waiting to be read: it counts once it has been seen up. So with the
    // keys and buttons that start a game (the Enter that ended a name, the
    // Space held to fire).
    PollKeyboard();
    PollPad();
    bool escHeldOver = QuitDown();
    bool startHeldOver = StartDown();
    bool worldHeldOver = true;

    while (!done) {
        if (escPressed) return false;
        if (FrameDue(lastFrameTime)) {
            BlitSprite(backgroundSprite, 0, 0, false, false);
            BlitSprite(titleSprite, titleX, int16_t(titleY), false, false);
            BlitSprite(helpSprite, 0, int16_t(helpY), false, false);

            if (titleY < TitleRestY) {
                // Drop-in.
                titleY += Step;
                if (titleY > TitleRestY) titleY = TitleRestY;
            } else {
                const uint32_t now = timeGetTime();
                if (now - blinkTime > BlinkMs) {
                    blink = !blink;
                    blinkTime = now;
                }
                if (blink && titleY <= TitleRestY)
                    DrawText(110, 380, "PRESS MOUSE BUTTON TO START", false, 0);
                if ((timeGetTime() - phaseTime) / 1000 >= PhaseSeconds) {
                    if (titleY < titleH + 480 && !showingHelp) {
                        // The help picture slides down over the title.
                        helpY += Step;
                        titleY += Step;
                        if (helpY > 0) {
                            helpY = 0;
                            showingHelp = true;
                            phaseTime = timeGetTime();
                        }
                    } else {
                        // The help slides away and the title comes back.
                        titleY -= Step;
                        if (helpY >= HelpGoneY) helpY -= Step;
                        if (titleY == TitleRestY) {
                            phaseTime = timeGetTime();
                            showingHelp = false;
                        }
                    }
                    if (titleY >= titleH + 480) phaseTime = timeGetTime();
                }
            }

            lastFrameTime = timeGetTime();
            PresentTitle(titleY, helpY);

            PollKeyboard();
            PollMouse();
            PollPad();
            if (!QuitDown())
                escHeldOver = false;
            else if (!escHeldOver)
                escPressed = true;
            // A click counts only while the help picture is at rest: wholly
            // above the screen or fully shown.
            const bool atRest = helpY <= -helpH || helpY == 0;
            if ((mouseButtons[0] & 0x80) != 0 && atRest) done = true;
            if (!StartDown())
                startHeldOver = false;
            else if (!startHeldOver && atRest)
                done = true;
            // Without a hall H is no key here at all.
            if (hall::HallOn() && !done) {
                if (!WorldTableDown()) {
                    worldHeldOver = false;
                } else if (!worldHeldOver && atRest) {
                    ShowWorldTable();
                    // What ended the table (a click, Enter, Space) starts nothing here.
                    worldHeldOver = escHeldOver = startHeldOver = true;
                    SetMessageFont(fontSprite);
                }
            }
        }
        if (!fullScreen) PumpMessages();
    }

    // The exit: whichever picture is in front leaves upwards.
    if (!showingHelp) {
        while (titleY > -titleH) {
            if (!FrameDue(lastFrameTime)) continue;
            titleY -= Step;
            BlitSprite(backgroundSprite, 0, 0, false, false);
            BlitSprite(titleSprite, titleX, int16_t(titleY), false, false);
            lastFrameTime = timeGetTime();
            PresentTitle(titleY, helpY);
        }
    } else {
        while (helpY > HelpGoneY) {
            if (!FrameDue(lastFrameTime)) continue;
            helpY -= Step;
            BlitSprite(backgroundSprite, 0, 0, false, false);
            BlitSprite(helpSprite, 0, int16_t(helpY), false, false);
            lastFrameTime = timeGetTime();
            PresentTitle(titleY, helpY);
        }
    }
    return true;
}
