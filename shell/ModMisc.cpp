#include "shell/ModMisc.h"

#include "assets/LibFile.h"
#include "hud/ModFont.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Sound.h"
#include "platform/EscapedText.h"
#include "platform/Music.h"
#include "platform/Timing.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "world/ModEnemyShots.h"
#include "world/ModEnemys.h"
#include "world/ModExplosions.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include "platform/PlatformError.h"
#include "platform/host/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// ---- the asset catalogue ----

std::string GameArchiveProblem(const std::string& path, LibFile& lib) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? path + " is missing"
                               : path + " cannot be opened: " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    if (lib.Openlib(path)) return "";
    // Why not: opened without waiting, in case it became a pipe since the look above.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return path + " cannot be read: " + std::strerror(errno);
    ::close(fd);
    return path + " is not a valid archive";
}

std::string GameArchiveProblem(const std::string& path) {
    LibFile lib;
    return GameArchiveProblem(path, lib);
}

void CheckGameArchive() {
    LibFile lib;
    const std::string problem = GameArchiveProblem(LibraryPath(), lib);
    if (problem.empty()) {
        // Everything the game loads comes from this one opened file.
        KeepGameLibrary(std::move(lib));
        return;
    }
    // Every picture and sound lives there: without it there is nothing to play.
    host::MessageBox("Zorvane", "Zorvane cannot start: " + problem + ".");
    EndProcess(1);
}

void ReportMissingEntry(const LibFile& lib, const std::string& name) {
    if (lib.filenumber(name) < 1)
        std::fprintf(stderr, "zorvane: %s has no entry \"%s\"\n", EscapedText(lib.libname).c_str(),
                     EscapedText(name).c_str());
}

namespace {
// The archive a loader reads (see GameLibrary); without one the program is
// asked to end.
LibFile* ArchiveToLoad(LibFile& own) {
    LibFile* const lib = GameLibrary(own);
    if (!lib) quitRequested = true;
    return lib;
}
int32_t Opaque(LibFile& lib, const std::string& name) {
    ReportMissingEntry(lib, name);
    return lib.CreateSpriteFromLibrary(name, false, true, 0, false);
}
int32_t Keyed(LibFile& lib, const std::string& name) {
    ReportMissingEntry(lib, name);
    return lib.CreateSpriteFromLibrary(name, true, true, 0, true);
}
SoundId Sound(LibFile& lib, const std::string& name) {
    ReportMissingEntry(lib, name);
    return lib.LoadSoundfromLib(name);
}
} // namespace

void LoadSprites() {
    LibFile own;
    LibFile* const opened = ArchiveToLoad(own);
    if (!opened) return;
    LibFile& lib = *opened;
    // The ids are handed out in this order.
    backgroundSprite = Opaque(lib, "bkg.bmp");
    playerSprite = Keyed(lib, "player.bmp");
    shotSprite = Keyed(lib, "shot.bmp");
    alienSprite = Keyed(lib, "alien.bmp");
    for (int i = 0; i < 4; ++i)
        shipLoadSprites[i] = Keyed(lib, "load0" + std::to_string(i + 1) + ".bmp");
    for (int i = 1; i <= 5; ++i)
        explosionSprites[i] = Opaque(lib, "explo0" + std::to_string(i) + ".bmp");
    missileSprite = Keyed(lib, "missile.bmp");
    missile2Sprite = Keyed(lib, "missile2.bmp");
    redSprite = Keyed(lib, "red.bmp");
    mineSprites[0] = Keyed(lib, "mine-1.bmp");
    mineSprites[1] = Keyed(lib, "mine-2.bmp");
    yellowSprite = Keyed(lib, "yellow.bmp");
    yellow2Sprite = Keyed(lib, "yellow2.bmp");
    yellow3Sprite = Keyed(lib, "yellow3.bmp");
    helpSprite = Keyed(lib, "help.bmp");
    titleSprite = Keyed(lib, "title.bmp");
    for (int i = 1; i <= 6; ++i)
        portalSprites[i - 1] = Keyed(lib, "portal0" + std::to_string(i) + ".bmp");
    for (int i = 1; i <= 12; ++i)
        smokeFrames[i - 1] = Keyed(lib, "smoke" + std::to_string(i) + ".bmp");
    vexanSprites[0] = Opaque(lib, "vexan1.bmp");
    vexanSprites[1] = Opaque(lib, "vexan2.bmp");
    // The asteroid frames come interleaved: ast11, ast21, ast31, ast12, ...
    for (int i = 1; i <= 8; ++i) {
        asteroid1Sprites[i] = Keyed(lib, "ast1" + std::to_string(i) + ".bmp");
        asteroid2Sprites[i] = Keyed(lib, "ast2" + std::to_string(i) + ".bmp");
        asteroid3Sprites[i] = Keyed(lib, "ast3" + std::to_string(i) + ".bmp");
    }
    introSprite = Opaque(lib, "intro.bmp");
}

void LoadSounds() {
    LibFile own;
    LibFile* const opened = ArchiveToLoad(own);
    if (!opened) return;
    LibFile& lib = *opened;
    shotSound = Sound(lib, "shot.wav");
    engineSound = Sound(lib, "shipsnd.wav");
    enemyExplodeSound = Sound(lib, "eboom.wav");
    laughSound = Sound(lib, "haha.wav");
    playerDieSound = Sound(lib, "playdie.wav");
    shotHitSound = Sound(lib, "shothit.wav");
}

void LoadMusicScore() {
    LibFile own;
    LibFile* const lib = GameLibrary(own);
    if (!lib) return;
    ReportMissingEntry(*lib, MusicEntry);
    const int32_t n = lib->filenumber(MusicEntry);
    std::vector<uint8_t> bytes;
    std::string why;
    if (n < 1) return;
    if (!lib->ReadEntry(n, bytes))
        why = "it cannot be read";
    else if (LoadMusic(bytes.data(), bytes.size(), why))
        return;
    std::fprintf(stderr, "zorvane: the music in %s cannot be played (%s); playing without it\n",
                 lib->libname.c_str(), why.c_str());
}

// ---- geometry of the enemy motion ----

float Distance(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

double AngleTo(float ax, float ay, float bx, float by) {
    const double dx = static_cast<double>(bx) - ax;
    const double dy = static_cast<double>(ay) - by;
    if (dy > 0) return std::atan(dx / dy);
    if (dy < 0) return std::atan(dx / dy) + 3.1415;
    return 0.0;
}

// ---- the player's death ----

namespace {
constexpr int16_t GatherX = 61, GatherY = 423;
constexpr int16_t LeaveStep = 4;
constexpr float FollowDistance = 32.0f;

// Two rules in a row: once within a step of the target the coordinate settles
// 0 to 3 pixels above it.
void StepToward(int16_t& v, int16_t target) {
    if (v > target) v = static_cast<int16_t>(v - LeaveStep);
    if (v < target) v = static_cast<int16_t>(v + LeaveStep);
}

bool InVanishingBox(const Enemy& e) {
    return e.x >= 32 && e.x <= 88 && e.y >= 393 && e.y <= 443;
}
} // namespace

void RunDeathSequence() {
    // The game is over from the moment the ship is hit: a shot still in
    // flight may score while the ship burns, but it clears no stage.
    quitRequested = true;
    PlaySound(playerDieSound, false);
    FadeOutMusic();
    const int32_t px = playerX, py = playerY;
    AddExplosion(px, py);
    AddExplosion(px + 30, py);
    AddExplosion(px, py + 30);
    AddExplosion(px + 30, py + 30);
    AddSmoke(px + 10, py + 10);
    AddSmoke(px + 40, py + 10);
    AddSmoke(px + 70, py + 10);
    AddSmoke(px + 10, py + 40);
    AddSmoke(px + 40, py + 40);
    AddSmoke(px + 70, py + 40);

    uint32_t stamp = 0;
    // Burning: the world keeps running until the smoke has thinned to one
    // puff; the player no longer steers.
    while (lastSmoke > 0) {
        if (FrameDue(stamp)) {
            DrawGameFrame();
            stamp = timeGetTime();
            TraceFrame("death");
            PresentFrame(false, false);
            MoveEnemies();
        }
        if (!fullScreen) PumpMessages();
    }

    // Leaving: the survivors fly in single file to the bottom-left corner and
    // vanish there one by one.
    while (!enemies[0].dead) {
        if (FrameDue(stamp)) {
            StepToward(enemies[0].x, GatherX);
            StepToward(enemies[0].y, GatherY);
            for (int i = 1; i <= 5; ++i) {
                Enemy& ahead = enemies[i - 1];
                Enemy& e = enemies[i];
                if (Distance(ahead.x, ahead.y, e.x, e.y) > FollowDistance) {
                    StepToward(e.x, ahead.x);
                    StepToward(e.y, ahead.y);
                }
            }
            BlitSprite(backgroundSprite, 0, 0, false, false);
            DrawEnemies();
            UpdateEnemyShots();
            UpdateExplosions();
            UpdateSmoke();
            DrawHud();
            if (InVanishingBox(enemies[0])) KillEnemy(0);
            stamp = timeGetTime();
            TraceFrame("death");
            PresentFrame(false, false);
        }
        if (!fullScreen) PumpMessages();
    }

    ShowGameOverTaunt();
}
