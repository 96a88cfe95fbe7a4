#include "hud/ModHighScore.h"

#include "assets/LibFile.h"
#include "hud/ModFont.h"
#include "hud/ScoreStore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Music.h"
#include "platform/Pause.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "platform/hall/HallClient.h"
#include "platform/host/host.h"
#include "platform/host/replay.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/ModMisc.h"
#include "world/ModPlayer.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

HighScore highScores[HighScoreCount];
std::string highScoreArchive;

namespace {

std::string ArchivePath() {
    return highScoreArchive.empty() ? LibraryPath() : highScoreArchive;
}

int32_t GetInt32LE(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

void PutInt32LE(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

std::string PadName(const std::string& name) {
    std::string padded = name.substr(0, HighScoreNameLength);
    padded.resize(HighScoreNameLength, ' ');
    return padded;
}

bool LeftButtonDown() {
    return (mouseButtons[0] & 0x80) != 0;
}

// Enter or Space, or the pad's A or Start: what skips the table besides a click.
bool SkipKeyDown() {
    return KeyDown(Scan::Enter) || KeyDown(Scan::Space) || PadDown(host::PadA) ||
           PadDown(host::PadStart);
}

// The letters a pad picks from, in the order up steps through them.
constexpr char PadLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr int32_t PadLetterCount = int32_t(sizeof PadLetters) - 1;
// The pad's cursor blinks: its letter, then the plain cursor, this long each.
constexpr uint32_t PadBlinkMs = 250;

char StepLetter(char letter, int32_t by) {
    const char* at = std::char_traits<char>::find(PadLetters, PadLetterCount, letter);
    const int32_t i = at ? int32_t(at - PadLetters) : 0;
    return PadLetters[(i + by + PadLetterCount) % PadLetterCount];
}

} // namespace

void LoadHighScores() {
    // Whatever the entry holds is taken; the rest of the table stays cleared
    // (names of ten character-0 characters, scores and levels 0).
    uint8_t bytes[HighScoreTableSize];
    ReadStoredTable(ArchivePath(), bytes);
    for (int32_t i = 0; i < HighScoreCount; ++i) {
        const uint8_t* r = bytes + HighScoreRecordSize * i;
        highScores[i].name.assign(reinterpret_cast<const char*>(r), HighScoreNameLength);
        highScores[i].score = GetInt32LE(r + 10);
        highScores[i].level = GetInt32LE(r + 14);
    }
}

bool SaveHighScores() {
    // A replay shows a game again: its table is not this run's to keep.
    if (replay::PlayingBack()) return true;
    uint8_t bytes[HighScoreTableSize] = {};
    for (int32_t i = 0; i < HighScoreCount; ++i) {
        uint8_t* r = bytes + HighScoreRecordSize * i;
        const std::string name = PadName(highScores[i].name);
        std::copy(name.begin(), name.end(), r);
        PutInt32LE(r + 10, highScores[i].score);
        PutInt32LE(r + 14, highScores[i].level);
    }
    return WriteStoredTable(ArchivePath(), bytes);
}

int32_t HighScoreRank(int32_t finalScore) {
    for (int32_t i = 0; i < HighScoreCount; ++i)
        if (finalScore > highScores[i].score) return i;
    return -1;
}

void CheckHighScore() {
    // A game left with Esc is not considered, whatever scene the Esc came in.
    if (gameAbandoned) return;
    const int32_t place = HighScoreRank(score);
    if (place >= 0) {
        EnterHighScoreName(place);
        ShowHighScores(place);
    } else {
        ShowHighScores(-1);
    }
}

void EnterHighScoreName(int32_t position) {
    std::string name;
    bool done = false;
    uint32_t lastFrameTime = 0;
    // With a pad the name is picked letter by letter, arcade style: up and
    // down change the letter under the cursor (none until one of them is
    // pressed; the first shows the letter the last one ended on), right or A
    // takes it, left or B drops it or else the last letter, Start ends.
    char padLetter = 0;
    char lastPadLetter = PadLetters[0];
    const uint32_t entryTime = timeGetTime();
    auto take = [&](char letter) {
        if (name.size() < size_t(HighScoreNameLength)) name += letter;
        lastPadLetter = letter;
        padLetter = 0;
    };
    // No game runs here to pause. Keys hit while the game was on type
    // nothing here, and while the name is typed every key is for it.
    AllowPause(false);
    StartTyping();
    while (!done) {
        if (!FrameDue(lastFrameTime)) continue;
        BlitSprite(backgroundSprite, 0, 0, false, false);
        DrawText(0, 184, "C O N G R A T U L A T I O N S", true, 0);
        DrawText(0, 216, "NEW HIGH SCORE!", true, 0);
        DrawText(0, 248, "PLEASE ENTER YOUR NAME:", true, 0);
        const bool letterShown = padLetter && (timeGetTime() - entryTime) / PadBlinkMs % 2 == 0;
        DrawText(0, 280, name + (letterShown ? padLetter : '_'), true, 0);
        // Every key typed since the last frame, in order: a quick typist
        // loses nothing, and a held key repeats only at its own pace.
        while (!done) {
            const std::string key = ReadTypedKey();
            if (key.empty()) break;
            padLetter = 0;
            if (key == "\b") {
                if (!name.empty()) name.pop_back();
            } else if (key == "\r" || key == "\x1b") {
                done = true;
            } else if (name.size() < size_t(HighScoreNameLength)) {
                name += key;
            }
        }
        for (int button = done ? -1 : ReadPadPress(); button >= 0 && !done;
             button = ReadPadPress()) {
            switch (button) {
            case host::PadUp:
            case host::PadDown:
                padLetter = padLetter ? StepLetter(padLetter, button == host::PadUp ? 1 : -1)
                                      : lastPadLetter;
                break;
            case host::PadRight:
            case host::PadA:
                if (padLetter) take(padLetter);
                break;
            case host::PadLeft:
            case host::PadB:
                if (padLetter)
                    padLetter = 0;
                else if (!name.empty())
                    name.pop_back();
                break;
            case host::PadStart:
                if (padLetter) take(padLetter);
                done = true;
                break;
            default:
                break;
            }
        }
        lastFrameTime = timeGetTime();
        replay::Scene("entry");
        if (host::Tracing())
            host::SetTrace("entry", " name=" + name +
                                        (padLetter ? std::string(" letter=") + padLetter : ""));
        PresentFrame(false, false);
    }
    StopTyping();
    // The entries below move down one place; the old last one is lost.
    for (int32_t i = HighScoreCount - 1; i > position; --i)
        highScores[i] = highScores[i - 1];
    highScores[position] = {PadName(name), score, stage};
    SaveHighScores();
}

namespace {

// The rows the table screen shows: the game's own, or the world's table with
// its two lines over the heading.
const HighScore* shownRows = highScores;
std::string shownHall, shownRank;

void DrawTable(int32_t top, int32_t highlight) {
    BlitSprite(backgroundSprite, 0, 0, false, false);
    if (!shownHall.empty()) DrawText(0, int16_t(top - 44), shownHall, true, 1);
    if (!shownRank.empty()) DrawText(0, int16_t(top - 22), shownRank, true, 0);
    DrawText(56, int16_t(top), "Name", false, 1);
    DrawText(296, int16_t(top), "Score", false, 1);
    DrawText(456, int16_t(top), "Level", false, 1);
    for (int32_t i = 0; i < HighScoreCount; ++i) {
        const auto y = int16_t(top + 42 + 32 * i);
        const int32_t style = i == highlight ? 1 : 0;
        DrawText(56, y, shownRows[i].name, false, style);
        DrawText(296, y, FormatNumber(shownRows[i].score, 8), false, style);
        DrawText(480, y, FormatNumber(shownRows[i].level, 2), false, style);
    }
}

void PresentTable(int32_t top) {
    replay::Scene("table");
    if (host::Tracing()) host::SetTrace("table", " top=" + std::to_string(top));
    PresentFrame(false, false);
}

} // namespace

void ShowHighScores(int32_t highlight) {
    int32_t top = 500;
    bool clicked = false;
    uint32_t lastFrameTime = 0;

    // Only a press made while the table shows cuts it short: a button still
    // held from the game (the fire button, held to fire again and again) is
    // not a click until it has been let go.
    // (A mouse that cannot be read yet tells nothing: its button counts as
    // held until a read shows it up.)
    // The same for Enter, Space and the pad's A and Start: the Enter that
    // ended the name, or Space held to fire, skips nothing.
    AllowPause(false);
    PlayMusic(MusicTitle);
    bool heldOver = !PollMouse() || LeftButtonDown();
    PollKeyboard();
    PollPad();
    bool keyHeldOver = SkipKeyDown();
    auto clickedNow = [&] {
        const bool read = PollMouse();
        if (read && !LeftButtonDown()) heldOver = false;
        PollKeyboard();
        PollPad();
        if (!SkipKeyDown()) keyHeldOver = false;
        return (LeftButtonDown() && !heldOver) || (SkipKeyDown() && !keyHeldOver);
    };

    // Scroll in: the heading from y = 500 up to y = 50.
    while (top >= 50 && !clicked) {
        if (FrameDue(lastFrameTime)) {
            DrawTable(top, highlight);
            lastFrameTime = timeGetTime();
            PresentTable(top);
            top -= 2;
        }
        clicked = clickedNow() || clicked;
    }

    // Hold for five seconds with the heading at y = 50.
    const uint32_t holdStart = timeGetTime();
    while (timeGetTime() - holdStart <= 5000 && !clicked) {
        if (FrameDue(lastFrameTime)) {
            DrawTable(50, highlight);
            lastFrameTime = timeGetTime();
            PresentTable(50);
        }
        clicked = clickedNow() || clicked;
    }

    // Scroll out, carrying on from where the scroll in stopped.
    while (top >= -400 && !clicked) {
        if (FrameDue(lastFrameTime)) {
            DrawTable(top, highlight);
            lastFrameTime = timeGetTime();
            PresentTable(top);
            top -= 2;
        }
        clicked = clickedNow() || clicked;
    }

    // The click that ended the screen must not start the title's game: wait
    // for the button to come up, re-acquiring the mouse if it has gone quiet.
    const uint32_t note = timeGetTime();
    while (LeftButtonDown()) {
        PollMouse();
        PumpMessages();
        if (timeGetTime() - note > 100) {
            UnacquireMouse();
            if (replay::WindowActive()) AcquireMouse();
        }
        host::Idle();
    }
}

void ShowWorldTable() {
    const hall::Table world = hall::WorldTable();
    HighScore rows[HighScoreCount];
    for (int32_t i = 0; i < HighScoreCount; ++i) {
        const bool held = size_t(i) < world.scores.size();
        rows[i] = {PadName(held ? world.scores[size_t(i)].name : ""),
                   held ? world.scores[size_t(i)].score : 0,
                   held ? world.scores[size_t(i)].stage : 0};
    }
    shownRows = rows;
    shownHall = world.hallName;
    shownRank = !world.fetched       ? "NO TABLE FETCHED YET"
                : world.bestRank > 0 ? "YOUR BEST WORLD RANK: " + std::to_string(world.bestRank)
                                     : "";
    ShowHighScores(-1);
    shownRows = highScores;
    shownHall.clear();
    shownRank.clear();
}
