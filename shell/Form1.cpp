// The main window's life: start-up in the fixed order (window, display,
// then, while the intro's first frame is up, input, sound and assets), the
// intro, the attract loop, and the stop order that
// both a normal end and a window close run.
#include "shell/Form1.h"

#include "assets/LibFile.h"

#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "hud/ScoreStore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "platform/Timing.h"
#include "platform/hall/HallClient.h"
#include "platform/host/host.h"
#include "shell/GameLoop.h"
#include "shell/Intro.h"
#include "shell/ModMisc.h"
#include "shell/ReplayGame.h"
#include "shell/TitleScreen.h"
#include "world/ModEnemyShots.h"
#include "world/ModEnemys.h"
#include "world/ModExplosions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

// ---- program-wide state ----
bool fullScreen = false;
bool quitRequested = false;
bool gameAbandoned = false;
int32_t score = 0;
int32_t leaderHeading = 0;
int32_t followAngle = 0;

int32_t backgroundSprite = 0, playerSprite = 0, shotSprite = 0, alienSprite = 0;
int32_t shipLoadSprites[4] = {};
int32_t explosionSprites[6] = {};
int32_t missileSprite = 0, missile2Sprite = 0, redSprite = 0;
int32_t mineSprites[2] = {};
int32_t yellowSprite = 0, yellow2Sprite = 0, yellow3Sprite = 0;
int32_t helpSprite = 0, titleSprite = 0;
int32_t portalSprites[6] = {};
int32_t vexanSprites[2] = {};
int32_t asteroid1Sprites[9] = {}, asteroid2Sprites[9] = {}, asteroid3Sprites[9] = {};
int32_t introSprite = 0;

SoundId shotSound = 0, engineSound = 0, enemyExplodeSound = 0, laughSound = 0, playerDieSound = 0,
        shotHitSound = 0;

namespace {

// "-fs" anywhere in the lower-cased command line selects full screen.
bool WantsFullScreen(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty()) line += ' ';
        line += a;
    }
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return line.find("-fs") != std::string::npos;
}

// The stop order shared by the normal end and the window's close handler.
[[noreturn]] void StopAndEnd(int status) {
    // The explosion and enemy-shot lists are emptied here, before the devices go.
    ClearExplosions();
    ClearEnemyShots();
    CloseDirectSound();
    CloseDirectInput();
    if (fullScreen)
        CloseFullScreen();
    else
        CloseWindowed();
    EndProcess(status);
}

// Everything after the window and its back buffer, in order: input, sound,
// the pictures and sounds, the music, the font, the scores, the taunts, the hall.
void RestOfStartUp() {
    // The pictures decode on a thread of their own while input and sound open
    // (started only now: until the first frame the process has one thread).
    DecodeGameLibraryAhead();
    bool inputReady = InitDirectInput();
    bool soundReady = InitDirectSound();
    if (!inputReady || !soundReady) quitRequested = true;
    if (!soundReady)
        std::fprintf(stderr, "zorvane: no sound device could be opened; sound is off\n");

    LoadSprites();
    LoadSounds();
    LoadMusicScore();
    LoadFont();
    ReleaseGameLibraryBuffers();
    ChooseScoreArchive();
    LoadHighScores();
    InitTaunts();
    // A replay being shown sends nothing; a run of the game sends what waits.
    if (!replay::PlayingBack()) hall::StartHall(settings.hall, settings.name);
}

} // namespace

void Form_Load(const std::vector<std::string>& args) {
    // The archive the start-up keeps open is closed however the program ends.
    const struct LibraryKept {
        ~LibraryKept() { CloseGameLibrary(); }
    } libraryKept;
    CheckGameArchive();
    PrepareReplays();
    fullScreen = WantsFullScreen(args);
    ShowMainWindow(fullScreen);
    if (fullScreen)
        InitFullScreen(640, 480, 16, false);
    else
        InitWindowed(640, 480);

    // A window shows the intro's first frame as soon as it can, and the rest
    // opens and loads while that frame is up; a replay has no intro.
    const bool firstFrameFirst = host::FramesSeenAtOnce() && !replay::PlayingBack();
    if (!firstFrameFirst) RestOfStartUp();
    // A replay shows its one game, without the intro or the title.
    if (replay::PlayingBack()) StopAndEnd(PlayReplayGame());
    PlayIntro(firstFrameFirst ? RestOfStartUp : std::function<void()>{});
    // The attract loop: title screen, a game (with its high-score screens),
    // the title again, until Esc on the title screen.
    while (TitleScreen())
        PlayGame();

    StopAndEnd(0);
}

void Form_Unload() {
    quitRequested = true;
    // A game whose window is closed is kept (or, replayed, ends) as it stands.
    StopAndEnd(EndRecordedGame(replay::Ending::Closed));
}
