// The engine the hall plays replays with: the game itself over the headless
// host, started as zorvane-headless starts it, then given one replay.
#include "hall/Verify.h"

#include "assets/LibFile.h"
#include "hud/ModFont.h"
#include "hud/ModHighScore.h"
#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/present.h"
#include "platform/replay/replay.h"
#include "shell/Form1.h"
#include "shell/ModMisc.h"
#include "shell/ReplayGame.h"
#include "world/ModEnemys.h"
#include "world/ModPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

#ifndef ZORVANE_VERSION
#define ZORVANE_VERSION "0"
#endif

namespace hall {

namespace {

uint64_t assetsChecksum = 0;
constexpr uint64_t ReadsPerFrame = 1000, ReadsWithoutFrames = 1000000;

// The taunts' order a replay puts back has to be one of this game's lists.
bool OrderFits(const std::vector<uint8_t>& order, size_t count, int32_t index) {
    return order.size() == count && index >= -1 && index < int32_t(count) &&
           std::all_of(order.begin(), order.end(), [&](uint8_t r) { return r < count; });
}

// An engine's message ("zorvane: replay /proc/self/fd/5 departs from ...")
// as the sentence a player reads: the file is "the replay".
std::string Sentence(std::string text, const std::string& path) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (auto line = text.rfind('\n'); line != std::string::npos) text.erase(0, line + 1);
    if (text.rfind("zorvane: ", 0) == 0) text.erase(0, 9);
    for (const std::string& named : {"replay " + path, path})
        for (size_t at; (at = text.find(named)) != std::string::npos;)
            text.replace(at, named.size(), "the replay");
    if (text.empty()) text = "the replay could not be played to its end";
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (text.back() != '.') text += '.';
    return text;
}

int32_t GetLe32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

// The row a final score took in the table the game started with: the first
// one it beats, or -1.
int32_t RankIn(const replay::StartState& start, int32_t finalScore) {
    for (int32_t i = 0; i < HighScoreCount; ++i)
        if (finalScore > GetLe32(start.highScores + HighScoreRecordSize * i + 10)) return i;
    return -1;
}

// What the play writes on stdout and stderr goes into memory while it runs.
struct Captured {
    int saved[2] = {-1, -1};
    int into = -1;
    Captured() {
        std::fflush(stdout);
        into = ::memfd_create("hall-messages", MFD_CLOEXEC);
        if (into < 0) return;
        for (int fd = 1; fd <= 2; ++fd) {
            saved[fd - 1] = ::dup(fd);
            ::dup2(into, fd);
        }
    }
    std::string Text() {
        std::fflush(stdout);
        std::string text;
        if (into < 0) return text;
        char chunk[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(into, chunk, sizeof chunk, at);
            if (n <= 0) break;
            text.append(chunk, size_t(n));
            at += n;
        }
        return text;
    }
    ~Captured() {
        std::fflush(stdout);
        for (int fd = 1; fd <= 2; ++fd)
            if (saved[fd - 1] >= 0) {
                ::dup2(saved[fd - 1], fd);
                ::close(saved[fd - 1]);
            }
        if (into >= 0) ::close(into);
    }
};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

bool LoadEngine(const std::string& dataPath, std::string& why) {
    LibFile lib;
    why = GameArchiveProblem(dataPath, lib);
    if (!why.empty()) return false;
    try {
        // Everything below reads this one opened archive, never the
        // program's own folder.
        KeepGameLibrary(std::move(lib));
        // Nothing here looks back at a frame: copying each costs a third of a play.
        headless::KeepFrames(false);
        replay::SetGameVersion(ZORVANE_VERSION);
        fullScreen = false;
        ShowMainWindow(false);
        DecodeGameLibraryAhead();
        InitWindowed(640, 480);
        InitDirectInput();
        InitDirectSound();
        LoadSprites();
        LoadSounds();
        LoadFont();
        ReleaseGameLibraryBuffers();
        InitTaunts();
        assetsChecksum = AssetsChecksum();
        replay::SetAssetsChecksum(assetsChecksum);
    } catch (const ProcessEnd&) {
        why = dataPath + " lacks what the game needs (see above)";
        return false;
    } catch (const PlatformError& e) {
        why = dataPath + " cannot be played from: " + e.description;
        return false;
    }
    if (assetsChecksum == 0) {
        why = dataPath + " cannot be read";
        return false;
    }
    return true;
}

uint64_t EngineAssetsChecksum() {
    return assetsChecksum;
}

std::string CheckBeforePlay(const uint8_t* data, size_t size, uint64_t checksum,
                            uint32_t maxFrames) {
    replay::File file;
    std::string why;
    if (!replay::Decode(data, size, file, why)) {
        if (why.rfind("not a replay", 0) == 0) return "The file is " + why + ".";
        return "The replay is " + why + ".";
    }
    if (file.header.assetsChecksum != checksum)
        return "The replay was made with other pictures and sounds than this hall's data.lib.";
    if (file.header.frames > maxFrames)
        return "The replay is " + std::to_string(file.header.frames) +
               " frames long, longer than the " + std::to_string(maxFrames) + " this hall plays.";
    // A game reads its host tens of times a frame, and thousands of times
    // while it waits without one (the table held by the button): a record of
    // more is not a game's, and would only keep a worker busy.
    if (file.header.reads > uint64_t(file.header.frames) * ReadsPerFrame + ReadsWithoutFrames)
        return "The replay records more reads than a game of " +
               std::to_string(file.header.frames) + " frames makes.";
    const replay::StartState& s = file.start;
    if (!OrderFits(s.waveTauntOrder, std::size(waveTaunts), s.waveTauntIndex) ||
        !OrderFits(s.gloatOrder, std::size(gameOverTaunts), s.gloatIndex))
        return "The replay is not of this game (its taunts are others).";
    return "";
}

Verdict PlayHere(const std::vector<uint8_t>& bytes) {
    Verdict verdict;
    // The replay is read from memory that only this process sees, under a
    // name the engine can open.
    const int fd = ::memfd_create("replay", 0);
    if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size())) {
        if (fd >= 0) ::close(fd);
        verdict.error = "The replay could not be played: no memory to hold it.";
        return verdict;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    int status = 1;
    std::string messages;
    {
        Captured captured;
        replay::PlayBack(path, false, true);
        std::string why;
        if (!replay::LoadPlayBack(why)) {
            messages = why;
        } else {
            const replay::File& file = replay::PlayedBack();
            verdict.frames = file.header.frames;
            verdict.ending = file.header.ending;
            verdict.gameVersion = file.header.gameVersion;
            const replay::StartState start = file.start;
            try {
                try {
                    status = PlayReplayGame();
                } catch (const WindowClosed&) {
                    // Closed in the window: it ends there, as the game's close handler ends it.
                    quitRequested = true;
                    status = EndRecordedGame(replay::Ending::Closed);
                }
            } catch (const ProcessEnd& end) {
                status = end.status;
            } catch (const PlatformError& e) {
                std::fprintf(stderr, "zorvane: %s\n", e.description.c_str());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zorvane: %s\n", e.what());
            }
            verdict.score = score;
            verdict.stage = stage;
            const int32_t row = RankIn(start, score);
            if (status == 0 && verdict.ending == replay::Ending::PlayedOut && !gameAbandoned &&
                row >= 0)
                verdict.typedName = DrawableName(highScores[row].name);
            messages = captured.Text();
        }
        replay::Off();
    }
    ::close(fd);
    verdict.verified = status == 0;
    if (!verdict.verified) verdict.error = Sentence(messages, path);
    return verdict;
}

int PlaySecondsAllowed(uint32_t frames) {
    // The engine plays tens of thousands of frames a second; a sanitizer
    // build and a loaded machine a tenth of that.
    return 10 + int(frames / 2000);
}

std::string DrawableName(const std::string& text) {
    static const Rect blank = GetGlyphRect('\x01', 0);
    std::string name;
    for (char c : text) {
        const Rect cell = GetGlyphRect(c, 0);
        const bool drawn = cell.left != blank.left || cell.top != blank.top ||
                           cell.right != blank.right || cell.bottom != blank.bottom;
        if ((drawn || c == ' ') && !(c == ' ' && name.empty())) name += c;
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.size() > size_t(HighScoreNameLength)) name.resize(size_t(HighScoreNameLength));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

} // namespace hall
