// The Vexan's taunts: a line before every wave and a gloat after the player's
// death, each list shuffled and shown in order.
#include "world/ModEnemys.h"

#include "hud/ModFont.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Sound.h"
#include "platform/Music.h"
#include "platform/Random.h"
#include "platform/Timing.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/ModMisc.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <cmath>
#include <utility>

// Shuffle swaps these copies in place while the tables below keep their order. An index is stepped
// before its line is shown, so -1 makes the next appearance use entry 0.
std::string waveTaunts[31];
int32_t waveTauntIndex = -1;
std::string gameOverTaunts[36];
int32_t gameOverTauntIndex = -1;

namespace {

// The size 31 recurs in the header and InitTaunts, and the last index 30 in the shuffle and
// ShowWaveTaunt, so they change together. With too few texts the remaining entries would be null
// pointers, which must not be assigned to a std::string. The game-over list is bound in the same
// way by 36 and 35.
const char* const WaveTauntTexts[31] = {
    "You will not defeat me!",
    "I am much stronger than you",
    "you are too small to defeat me!",
    "Now it is your time to die!",
    "Wait for the next attack wave...",
    "You are going to regret this!",
    "You are going to die now!",
    "You cannot defeat me!",
    "You are weak",
    "Things will get really hot now!",
    "You are wasting your time",
    "Do you want to die today?",
    "Get ready to be toasted",
    "Earth will be mine!",
    "You are scum and deserve to die!",
    "This is your end!",
    "Give up now while you can!",
    "Do you think you can destroy me?",
    "Not so easy little boy!",
    "Think you won? Think again...",
    "I have thousands of ships to kill you",
    "Bye bye...",
    "Ok now I am pissed!",
    "Bow to me!",
    "Your new ruler is here!",
    "Do you really want to do this?",
    "I will crush you",
    "Out of my way!",
    "You are good... good to die!",
    "You can scream now...",
    "Can you say G A M E  O V E R?",
};
const char* const GameOverTauntTexts[36] = {
    "I am your new leader!",
    "Earth is mine!",
    "Victory is good!",
    "FINALLY I WON!",
    "Your efforts were pitfull",
    "You call this resistence?",
    "So easy!",
    "Noone can stop me now!",
    "You were doomed from the start",
    "I am unstopable!",
    "Now lets make some human slaves!",
    "And I was just starting...",
    "I shall prevail",
    "I am the alpha and the omega",
    "I am the king of the universe!",
    "Noone can defeat me!",
    "Leaving so soon?",
    "You die too easily",
    "Good bye",
    "Damn I am good!",
    "I am your new GOD!",
    "You're out of luck!",
    "Poor thing... died so soon!",
    "Common! I need a real challenge!",
    "Easy comes easy goes...",
    "G A M E  O V E R  for you!",
    "That was funny!",
    "Oops! I think I did it again!",
    "You are so lame...",
    "Nice ship... but no brains",
    "You suck at this!",
    "Rest in pieces...",
    "So brave... and so dumb",
    "Not even CLOSE to win!",
    "You can cry now baby!",
    "Be ashamed of yourself!",
};

// Ten passes of swaps with plain draws; k never reaches the last index.
void Shuffle(std::string* list, int32_t last) {
    for (int pass = 0; pass < 10; ++pass) {
        for (int32_t i = 0; i <= last; ++i) {
            // Scaled by the last index: in the list of 31, a draw of 0.5 gives k = 15. The final
            // entry still moves, because i reaches it and swaps it with an earlier one.
            const auto k = static_cast<int32_t>(std::floor(static_cast<float>(last) * Rnd()));
            std::swap(list[i], list[k]);
        }
    }
}

// The Vexan laughing in the middle of the screen: 20 cycles of seven frames,
// image 0 four times then image 1 three times.
struct Vexan {
    float a = 0;
    int32_t cycles = 20;

    // Drawing also advances the animation and the cycle count, so this must run exactly once per
    // frame. The laugh is restarted whenever it has ended.
    void Draw() {
        BlitSprite(vexanSprites[static_cast<int>(std::floor(a))], 278, 186, false, false);
        if (!SoundPlaying(laughSound)) PlaySound(laughSound, false);
        a += 0.3f;
        // The phase runs 0, 0.3 and so on to 1.8; the next step, 2.1, wraps to 0, so the image
        // index stays 0 or 1.
        if (a >= 2) {
            a = 0;
            cycles -= 1;
        }
    }
};

// The effects and projectiles left over keep running under the Vexan.
void UpdateLeftovers() {
    // Explosions and smoke advance as they are drawn, so this too runs once per frame.
    UpdateEnemyShots();
    UpdateExplosions();
    UpdateSmoke();
    DrawHud();
}

} // namespace

// Copying from the tables first makes a repeated call shuffle from the same starting order; the
// shuffles also rewind both indices.
void InitTaunts() {
    for (int i = 0; i < 31; ++i)
        waveTaunts[i] = WaveTauntTexts[i];
    for (int i = 0; i < 36; ++i)
        gameOverTaunts[i] = GameOverTauntTexts[i];
    ShuffleWaveTaunts();
    ShuffleGameOverTaunts();
}

void ShuffleWaveTaunts() {
    Shuffle(waveTaunts, 30);
    waveTauntIndex = -1;
}

void ShuffleGameOverTaunts() {
    Shuffle(gameOverTaunts, 35);
    gameOverTauntIndex = -1;
}

void ShowWaveTaunt() {
    if (playerHit) return;
    PlayMusic(MusicPlay);
    waveTauntIndex += 1;
    // After entry 30 the list is reshuffled and the index drops to -1, which the drawing step
    // below raises to 0. The new order may open with the line shown last.
    if (waveTauntIndex > 30) ShuffleWaveTaunts();

    Vexan vexan;
    uint32_t stamp = 0;
    while (vexan.cycles > 0) {
        if (FrameDue(stamp)) {
            BlitSprite(backgroundSprite, 0, 0, false, false);
            // The ship is drawn directly instead of through UpdatePlayer, so its shot and cooldown
            // stand still during the taunt.
            BlitSprite(shipLoadSprites[static_cast<int>(std::floor(shipFrame))], playerX, playerY,
                       false, false);
            shipFrame += 0.5f;
            if (shipFrame >= 4) shipFrame = 0;
            vexan.Draw();
            UpdateLeftovers();
            // A leftover projectile can still destroy the ship here.
            if (playerHit) {
                // All six are marked because index 0 may be dead only when the whole wave is.
                for (Enemy& e : enemies)
                    e.dead = 1;
                RunDeathSequence();
                quitRequested = true;
                return;
            }
            stamp = timeGetTime();
            if (waveTauntIndex < 0) waveTauntIndex = 0;
            DrawText(0, 150, waveTaunts[waveTauntIndex], true, 0);
            TraceFrame("taunt");
            PresentFrame(false, !fullScreen);
        }
        // Esc is seen here but does not cut the taunt short.
        ReadPlayerInput(true);
        if (!fullScreen) PumpMessages();
    }
}

// No input is read and the ship is not drawn, so the scene runs its full 140 frames.
void ShowGameOverTaunt() {
    uint32_t stamp = timeGetTime();
    gameOverTauntIndex += 1;
    if (gameOverTauntIndex > 35) ShuffleGameOverTaunts();

    Vexan vexan;
    while (vexan.cycles > 0) {
        if (FrameDue(stamp)) {
            BlitSprite(backgroundSprite, 0, 0, false, false);
            vexan.Draw();
            UpdateLeftovers();
            if (gameOverTauntIndex < 0) gameOverTauntIndex = 0;
            DrawText(0, 150, gameOverTaunts[gameOverTauntIndex], true, 0);
            stamp = timeGetTime();
            TraceFrame("gameover");
            PresentFrame(false, !fullScreen);
        }
        if (!fullScreen) PumpMessages();
    }
    // DestructionPath clears playerHit before calling this; setting it here lets ClearStage see,
    // once the shower returns, that the ship is lost.
    playerHit = 1;
}
