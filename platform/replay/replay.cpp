// The recorder and the player of replays: each read of the host during a
// game is coded into one range-coded stream, in the order the game makes
// them, each kind with models of its own. A replay gives the reads back in
// the same order; a game that reads otherwise than it did has departed from
// its record, which the checkpoints (a digest of the game's picture every
// CheckpointFrames frames and at the first frame of every scene) and the
// count of reads catch.
#include "platform/replay/replay.h"
#include "platform/replay/replay_state.h"

#include "platform/EscapedText.h"
#include "platform/PlatformError.h"
#include "platform/host/host.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace replay {

namespace state {

std::unique_ptr<Models> models;
Last last;
Encoder encoder;
Decoder decoder;
uint32_t reads = 0;
uint32_t frames = 0;

namespace {

constexpr uint32_t CheckpointFrames = 60;
constexpr int FastSpeed = 4;
// Behind its recorded pace by more than this, a replay takes up the pace
// from where it is rather than rushing to catch up.
constexpr int32_t MaxLagMs = 250;
// The viewer's keys (DirectInput scan codes).
constexpr int ScanEsc = 1, ScanSpace = 57, ScanF = 33;

StartState recordedStart;
int64_t startedAt = 0;
std::vector<uint8_t> lastKept; // the file of the last game recorded
// The scene the game named for the frame it is about to show, and that of
// the last frame shown: where they differ, the frame is a scene's first.
std::string sceneNamed, sceneShown;
bool sceneCheckpoints = true;

std::string Named() {
    return "zorvane: replay " + EscapedText(targetPath);
}

void ViewerKey(int code) {
    if (code == ScanEsc) stopRequested = true;
    if (code == ScanSpace) viewerPaused = !viewerPaused;
    if (code == ScanF) {
        speed = speed == 1 ? FastSpeed : 1;
        Anchor();
    }
}

// The viewer's keys; while the viewer holds the replay, its frame stays shown.
void Viewer(const uint16_t* pixels, int width, int height, int pitch) {
    uint16_t press;
    while (host::NextKeyPress(press))
        ViewerKey(press & 0xFF);
    if (!viewerPaused || stopRequested) return;
    host::PauseAudio(true);
    while (viewerPaused && !stopRequested) {
        host::WaitVerticalBlank();
        host::PumpEvents();
        if (host::CloseRequested()) stopRequested = true;
        while (host::NextKeyPress(press))
            ViewerKey(press & 0xFF);
        host::Present(pixels, width, height, pitch);
    }
    viewerPaused = false;
    host::PauseAudio(audioPausedByGame);
    Anchor();
}

uint64_t ShownDigest(const uint16_t* pixels, int width, int height, int pitch) {
    uint64_t d = 0xCBF29CE484222325ull;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d = (d ^ pixels[size_t(y) * size_t(pitch) + size_t(x)]) * 0x100000001B3ull;
    return d;
}

void ResetGameState() {
    if (!models) models = std::make_unique<Models>();
    *models = Models{};
    last = Last{};
    lastClock = 0;
    encoder = Encoder{};
    reads = 0;
    frames = 0;
    // Whatever came before the game (the title, another game's table) is not
    // part of its record.
    sceneNamed.clear();
    sceneShown.clear();
}

int64_t Now() {
    // A build that must come out the same every time names its own date.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        const long long v = std::strtoll(epoch, &end, 10);
        if (end && *end == '\0') return v;
    }
    return int64_t(std::time(nullptr));
}

} // namespace

[[noreturn]] void Departs(const std::string& how) {
    departed = true;
    active = false;
    std::fprintf(stderr, "%s departs from its record at frame %u: %s\n", Named().c_str(), frames,
                 how.c_str());
    throw ProcessEnd{1};
}

void Count() {
    ++reads;
    if (Playing() && reads > played.header.reads)
        Departs("the game reads on past the end of its record");
}

// ---- the pace of a replay shown in the window ----
void Anchor() {
    anchorGame = lastClock;
    anchorWall = host::WallMilliseconds();
    anchored = true;
}

void Pace(uint32_t now) {
    if (!paced) return;
    if (!anchored) {
        lastClock = now;
        Anchor();
        return;
    }
    const int32_t ahead = int32_t(now - anchorGame);
    if (ahead < 0) return;
    const uint32_t due = anchorWall + uint32_t(ahead / speed);
    for (;;) {
        const int32_t wait = int32_t(due - host::WallMilliseconds());
        if (wait <= 0) {
            if (-wait > MaxLagMs) {
                lastClock = now;
                Anchor();
            }
            return;
        }
        host::Idle();
    }
}

} // namespace state

using namespace state;

bool LoadPlayBack(std::string& why) {
    if (!ReadFile(targetPath, played, why)) {
        why = EscapedText(targetPath) + " " + why;
        return false;
    }
    if (played.header.assetsChecksum != assetsChecksum) {
        why = EscapedText(targetPath) +
              " was played with other pictures and sounds than this game's data.lib";
        played = File{};
        return false;
    }
    loaded = true;
    return true;
}

const std::vector<uint8_t>& LastRecorded() {
    return lastKept;
}

const File& PlayedBack() {
    return played;
}

const std::string& PlayBackPath() {
    return targetPath;
}

void BeginGame(const StartState& start) {
    if (mode == Mode::Off || active) return;
    ResetGameState();
    if (Playing()) {
        if (!loaded) return;
        decoder.Start(played.reads.data(), played.reads.size());
        sceneCheckpoints = played.header.format >= FirstSceneCheckpointFormat;
        if (const char* log = std::getenv("ZORVANE_REPLAY_DIGESTS"); log && *log && !digestLog)
            digestLog = std::fopen(log, "w");
    } else {
        recordedStart = start;
        startedAt = Now();
        sceneCheckpoints = recordFormat >= FirstSceneCheckpointFormat;
    }
    active = true;
}

int EndGame(int32_t score, int32_t stage, Ending ending) {
    if (!active) return departed ? 1 : 0;
    active = false;
    if (!Playing()) {
        encoder.Finish();
        File file;
        file.header.format = recordFormat;
        file.header.gameVersion = gameVersion;
        file.header.assetsChecksum = assetsChecksum;
        file.header.startedAt = startedAt;
        file.header.score = score;
        file.header.stage = stage;
        file.header.frames = frames;
        file.header.ending = ending;
        file.header.reads = reads;
        file.start = recordedStart;
        file.reads = std::move(encoder.out);
        const std::vector<uint8_t> bytes = Encode(file);
        lastKept = bytes;
        if (mode == Mode::FirstGame) {
            KeepInTarget(bytes);
            mode = Mode::Off;
        } else {
            KeepInFolder(bytes, score, startedAt);
        }
        return 0;
    }
    if (digestLog) std::fclose(digestLog);
    digestLog = nullptr;
    if (stopRequested) {
        if (!verifying) return 0;
        std::fprintf(stderr, "%s was stopped at frame %u, before its end\n", Named().c_str(),
                     frames);
        return 1;
    }
    const Header& h = played.header;
    std::string how;
    auto differs = [&](const char* what, long long now, long long then) {
        if (now == then || !how.empty()) return;
        how = std::string(what) + " " + std::to_string(now) + ", recorded " + std::to_string(then);
    };
    differs("frames", frames, h.frames);
    differs("reads", reads, h.reads);
    differs("score", score, h.score);
    differs("stage", stage, h.stage);
    differs("ending", int(ending), int(h.ending));
    if (!how.empty()) {
        std::fprintf(stderr, "%s ends otherwise than recorded: %s\n", Named().c_str(), how.c_str());
        return 1;
    }
    if (verifying)
        std::printf("replay %s verified: score %d, stage %d, %u frames\n",
                    EscapedText(targetPath).c_str(), int(score), int(stage), frames);
    return 0;
}

bool FrameShown(const uint16_t* pixels, int width, int height, int pitch) {
    if (!active) return false;
    ++frames;
    if (Playing()) {
        if (digestLog) {
            std::fprintf(digestLog, "%u %016llx\n", frames,
                         (unsigned long long)ShownDigest(pixels, width, height, pitch));
            std::fflush(digestLog); // read while the replay runs
        }
        if (paced) Viewer(pixels, width, height, pitch);
    }
    const bool sceneBegins = sceneNamed != sceneShown;
    if (sceneBegins) sceneShown = sceneNamed;
    return frames % CheckpointFrames == 0 || (sceneBegins && sceneCheckpoints);
}

void Scene(const char* name) {
    if (active && sceneNamed != name) sceneNamed = name;
}

void Checkpoint(uint64_t digest) {
    if (!active) return;
    const uint32_t folded = uint32_t(digest ^ (digest >> 32));
    if (Direct(folded, 32) != folded) Departs("its picture is not the one recorded");
}

// ---- the mark: "REPLAY" in 5 x 7 letters at twice their size, with a shadow ----
void DrawMark(uint16_t* pixels, int width, int height, int pitch) {
    static const uint8_t letters[6][7] = {
        {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
        {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, // E
        {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // P
        {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // L
        {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
        {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, // Y
    };
    // Six letters 12 pixels apart, each 10 x 14 with its shadow one further.
    constexpr int Left = MarkLeft, Top = MarkTop, Scale = 2;
    static_assert(Left + 5 * 6 * Scale + 5 * Scale + 1 == MarkRight &&
                  Top + 7 * Scale + 1 == MarkBottom);
    auto plot = [&](int x, int y, uint16_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * size_t(pitch) + size_t(x)] = colour;
    };
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = pass == 0 ? 1 : 0;
        const uint16_t colour = pass == 0 ? 0x0000 : 0xF800; // a black shadow, red letters
        for (int l = 0; l < 6; ++l)
            for (int row = 0; row < 7 * Scale; ++row)
                for (int col = 0; col < 5 * Scale; ++col)
                    if (letters[l][row / Scale] & (0x10 >> (col / Scale)))
                        plot(Left + l * 6 * Scale + col + shift, Top + row + shift, colour);
    }
}

} // namespace replay
