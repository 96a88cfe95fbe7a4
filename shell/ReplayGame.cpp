/*
 * Freezes the state a game starts from into a recording and puts it back for a playback, so both
 * runs enter PlayGame alike. When playing back, PrepareReplays must succeed first: it loads the
 * recording and checks its taunt orders, which PlayReplayGame then restores by index. PlayGame
 * itself calls StartRecordedGame before its reset and EndRecordedGame at its end, in either mode.
 * The result of a played-back game travels through lastStatus, because PlayGame returns nothing.
 */
#include "shell/ReplayGame.h"

#include "assets/LibFile.h"
#include "assets/SafeFile.h"
#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/EscapedText.h"
#include "platform/Pause.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "platform/hall/HallClient.h"
#include "platform/host/pad.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/ModMisc.h"
#include "world/ModEnemys.h"
#include "world/ModPlayer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Both lists are passed on as bare pointers, so these counts alone bound the reads and writes.
// They must also stay below 257, since each place is stored in one byte.
constexpr int32_t WaveTaunts = 31, Gloats = 36;
// Written when a game ends and handed out again by EndRecordedGame if no game is active.
int lastStatus = 0;
// Whether the assets' checksum has been taken since PrepareReplays.
bool checksumTaken = false;

// ---- the taunt lists, kept as each text's place among them in sorted order ----
std::vector<uint8_t> OrderOf(const std::string* list, int32_t count) {
    // For the texts c, a, b the sorted copy is a, b, c and the result is 2, 0, 1. Equal texts
    // share the first one's place, which still restores the same text.
    std::vector<std::string> sorted(list, list + count);
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint8_t> order;
    for (int32_t i = 0; i < count; ++i)
        order.push_back(
            uint8_t(std::lower_bound(sorted.begin(), sorted.end(), list[i]) - sorted.begin()));
    return order;
}

// Works from whatever order the list is in now, since sorting discards it: places 2, 0, 1 over a,
// b, c give c, a, b again. The list must hold the same texts as when the order was taken. The
// places are used as indices unchecked, so OrderFits has to pass beforehand.
void PutOrderBack(std::string* list, int32_t count, const std::vector<uint8_t>& order) {
    std::vector<std::string> sorted(list, list + count);
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < count; ++i)
        list[i] = sorted[order[size_t(i)]];
}

// An index of -1 is accepted as well as every position in the list; the size and range tests keep
// PutOrderBack inside its sorted copy.
bool OrderFits(const std::vector<uint8_t>& order, int32_t count, int32_t index) {
    return int32_t(order.size()) == count && index >= -1 && index < count &&
           std::all_of(order.begin(), order.end(), [&](uint8_t r) { return r < count; });
}

// ---- the high-score table as hs.dat holds it ----
void PutLe(uint8_t* p, int32_t v) {
    // The shift is done unsigned, lowest byte first, so negative values survive the round trip: -2
    // is stored as FE FF FF FF.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}
int32_t GetLe(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

replay::StartState StateNow() {
    replay::StartState s;
    s.fullScreen = fullScreen;
    const PauseWatch watch = WatchedForPause();
    s.windowHadFocus = watch.wasActive;
    s.windowEverHadFocus = watch.everActive;
    s.padsUnplugged = watch.unplugsSeen;
    for (int32_t i = 0; i < HighScoreCount; ++i) {
        // Within a record the score takes bytes 10 to 13 and the level bytes 14 to 17, after the
        // name. PutStateBack reads the same offsets, so the two must change together.
        uint8_t* r = s.highScores + HighScoreRecordSize * i;
        std::string name = highScores[i].name.substr(0, HighScoreNameLength);
        name.resize(HighScoreNameLength, ' ');
        std::memcpy(r, name.data(), HighScoreNameLength);
        PutLe(r + 10, highScores[i].score);
        PutLe(r + 14, highScores[i].level);
    }
    s.leftKeys = settings.leftKeys;
    s.rightKeys = settings.rightKeys;
    s.fireKeys = settings.fireKeys;
    s.pauseKeys = settings.pauseKeys;
    s.waveTauntOrder = OrderOf(waveTaunts, WaveTaunts);
    s.waveTauntIndex = waveTauntIndex;
    s.gloatOrder = OrderOf(gameOverTaunts, Gloats);
    s.gloatIndex = gameOverTauntIndex;
    // One bit per key: key 37 goes to byte 4, bit 5. Only whether the entry is nonzero is kept,
    // not its value.
    for (int k = 0; k < 256; ++k)
        if (keyState[k]) s.keysDown[k / 8] = uint8_t(s.keysDown[k / 8] | 1 << (k % 8));
    for (int b = 0; b < 4; ++b)
        if (mouseButtons[b]) s.mouseButtons = uint8_t(s.mouseButtons | 1 << b);
    s.padAttached = padState.attached;
    s.padButtons = padState.buttons;
    s.padStick = padState.leftX;
    s.fpsFrames = frameCounter;
    return s;
}

void PutStateBack(const replay::StartState& s) {
    fullScreen = s.fullScreen;
    WatchForPause({s.windowHadFocus, s.windowEverHadFocus, s.padsUnplugged});
    for (int32_t i = 0; i < HighScoreCount; ++i) {
        const uint8_t* r = s.highScores + HighScoreRecordSize * i;
        // The name returns at full length, with the spaces that padded it.
        highScores[i].name.assign(reinterpret_cast<const char*>(r), HighScoreNameLength);
        highScores[i].score = GetLe(r + 10);
        highScores[i].level = GetLe(r + 14);
    }
    settings.leftKeys = s.leftKeys;
    settings.rightKeys = s.rightKeys;
    settings.fireKeys = s.fireKeys;
    settings.pauseKeys = s.pauseKeys;
    PutOrderBack(waveTaunts, WaveTaunts, s.waveTauntOrder);
    waveTauntIndex = s.waveTauntIndex;
    PutOrderBack(gameOverTaunts, Gloats, s.gloatOrder);
    gameOverTauntIndex = s.gloatIndex;
    // A set bit comes back as 0x80, whatever nonzero value the key had when it was recorded.
    for (int k = 0; k < 256; ++k)
        keyState[k] = (s.keysDown[k / 8] >> (k % 8)) & 1 ? 0x80 : 0;
    for (int b = 0; b < 4; ++b)
        mouseButtons[b] = (s.mouseButtons >> b) & 1 ? 0x80 : 0;
    padState.attached = s.padAttached;
    padState.buttons = s.padButtons;
    padState.leftX = s.padStick;
    frameCounter = s.fpsFrames;
}

bool LeftOutOfChecksum(const std::string& paddedName) {
    std::string name = paddedName;
    // For a name of nothing but spaces the search returns npos, and adding 1 wraps it to 0, so the
    // whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The music shapes no frame of a game, so a replay plays with any.
    return name == "hs.dat" || name == MusicEntry;
}

} // namespace

// Depends on the order of the entries as well as their content. Returns 0 when there is no archive
// or an entry cannot be read.
uint64_t AssetsChecksum() {
    LibFile own;
    LibFile* const lib = GameLibrary(own);
    if (!lib) return 0;
    constexpr uint64_t Prime = 0x100000001B3ull;
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&](const uint8_t* p, size_t n) {
        size_t i = 0;
        // Whole 8-byte words go in first, then the rest byte by byte: 20 bytes make two words and
        // four single steps.
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * Prime;
        }
        for (; i < n; ++i)
            h = (h ^ p[i]) * Prime;
    };
    std::vector<uint8_t> bytes;
    for (int32_t i = 1; i <= lib->entries(); ++i) {
        const std::string name = lib->Filename(i);
        if (LeftOutOfChecksum(name)) continue;
        if (!lib->ReadEntry(i, bytes)) return 0;
        const int32_t size = lib->filesize(i);
        mix(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        // The length stands between name and content, so moving bytes from one to the other
        // changes what is mixed.
        const uint8_t length[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                                   uint8_t(size >> 24)};
        mix(length, 4);
        mix(bytes.data(), bytes.size());
    }
    return h;
}

void PrepareReplays() {
    checksumTaken = false;
    if (!replay::PlayingBack()) return; // a recording takes it with its first game
    replay::SetAssetsChecksum(AssetsChecksum());
    checksumTaken = true;
    std::string why;
    if (!replay::LoadPlayBack(why)) {
        std::fprintf(stderr, "zorvane: replay %s\n", why.c_str());
        EndProcess(1);
    }
    // The start state is read only once LoadPlayBack has succeeded.
    const replay::StartState& s = replay::PlayedBack().start;
    if (!OrderFits(s.waveTauntOrder, WaveTaunts, s.waveTauntIndex) ||
        !OrderFits(s.gloatOrder, Gloats, s.gloatIndex)) {
        std::fprintf(stderr, "zorvane: replay %s is not of this game (its taunts are others)\n",
                     EscapedText(replay::PlayBackPath()).c_str());
        EndProcess(1);
    }
}

void StartRecordedGame() {
    if (replay::PlayingBack())
        replay::BeginGame(replay::PlayedBack().start);
    else if (replay::Recording()) {
        // Read here rather than at start-up, which reads each entry once.
        if (!checksumTaken) replay::SetAssetsChecksum(AssetsChecksum());
        // Later games of the same run reuse the checksum instead of reading the archive again.
        checksumTaken = true;
        replay::BeginGame(StateNow());
    }
}

int EndRecordedGame(replay::Ending ending) {
    if (!replay::active) return lastStatus;
    const bool recorded = !replay::PlayingBack();
    lastStatus = replay::EndGame(score, stage, ending);
    // A game played out goes to the hall; one left with Esc or the window's
    // close keeps no score, there or here.
    if (recorded && ending == replay::Ending::PlayedOut) hall::SendGame(replay::LastRecorded());
    return lastStatus;
}

int PlayReplayGame() {
    lastStatus = 0;
    // Has to come before PlayGame, whose first taunt already draws on the restored lists;
    // ResetGame leaves these values alone.
    PutStateBack(replay::PlayedBack().start);
    // The pause's words are in the game's font, as the title screen would have set.
    SetMessageFont(fontSprite);
    PlayGame();
    return lastStatus;
}
