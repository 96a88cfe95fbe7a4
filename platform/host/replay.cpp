// The recorder and the player of replays: each read of the host during a
// game is coded into one range-coded stream, in the order the game makes
// them, each kind with models of its own. A replay gives the reads back in
// the same order; a game that reads otherwise than it did has departed from
// its record, which the checkpoints (a digest of the game's picture every
// CheckpointFrames frames and at the first frame of every scene) and the
// count of reads catch.
#include "platform/host/replay.h"

#include "platform/PlatformError.h"
#include "platform/host/replay_coder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace replay {

bool active = false;

namespace {

constexpr uint32_t CheckpointFrames = 60;
constexpr int FastSpeed = 4;
// Behind its recorded pace by more than this, a replay takes up the pace
// from where it is rather than rushing to catch up.
constexpr int32_t MaxLagMs = 250;
constexpr size_t BestKept = 10, LastKept = 20;
// The viewer's keys (DirectInput scan codes).
constexpr int ScanEsc = 1, ScanSpace = 57, ScanF = 33;

enum class Mode { Off, EveryGame, FirstGame, Play };
Mode mode = Mode::Off;
std::string folder;     // EveryGame
std::string targetPath; // FirstGame, Play
std::FILE* target = nullptr;
bool paced = false, verifying = false;
std::string gameVersion;
uint64_t assetsChecksum = 0;
// Games are recorded in this format; replays of format 1 keep a checkpoint
// only every CheckpointFrames frames, so a scene as short as a table clicked
// away could pass between two of them unchecked.
uint16_t recordFormat = FormatVersion;
constexpr uint16_t FirstSceneCheckpointFormat = 2;

// ---- the models: the same on both sides, so the coding agrees ----
struct Models {
    BitModel frameDue[33]; // by the run of frames not yet due
    // The clock as read: after a due frame, against when that frame fell due
    // (its stamp and the period), by the last such difference; after frames
    // not yet due, its step less one for each (each idled a millisecond);
    // else its step. Both of these by the other reads since the last one.
    SmallNumberModel clockAfterDue[16];
    SmallNumberModel clockAfterIdle[4];
    SmallNumberModel clockStep[4];
    NumberModel seconds;
    BitModel keysSame[2];
    NumberModel keysChanged;
    TreeModel<8> keyIndex, keyValue;
    BitModel pressWaiting[2];
    TreeModel<8> pressLow, pressHigh;
    BitModel clickWaiting[2];
    BitModel mouseReadable[2];
    BitModel mouseStill[2][16][2]; // by axis, reads since it last moved, a frame shown since
    SmallNumberModel mouseMove[2][2];
    BitModel buttonsSame;
    TreeModel<8> buttons;
    BitModel padSame, padResult, padAttached, padButtonFlip[16], padStickSame;
    NumberModel padStick;
    BitModel padPressWaiting[2];
    TreeModel<8> padPress;
    NumberModel unplugged;
    BitModel windowActive[2];
    BitModel closeRequested;
    BitModel soundPlaying[2];
};

// What the last reads gave: the context of the next ones.
struct Last {
    uint32_t clock = 0;
    int since = 0;          // 0: nothing since the last clock read, 1: frames not due, 2: a due one
    uint32_t clockRead = 0; // the count of reads at the last clock read
    uint32_t notDueSince = 0;  // frames not yet due since the last clock read
    uint32_t dueAt = 0;        // when the last due frame fell due
    uint32_t lastAfterDue = 0; // the last difference to it, folded
    uint32_t mouseFrame = 0;   // frames shown at the last mouse read
    uint32_t notDue = 0;
    int32_t seconds = 0;
    uint8_t keys[256] = {};
    bool keysSame = true;
    bool press = false, click = false, padPress = false;
    bool mouseReadable = true;
    uint32_t mouseStillFor[2] = {}; // reads since each axis last moved
    uint8_t buttons[4] = {};
    host::PadState pad;
    bool padResult = false;
    uint32_t unplugged = 0;
    bool windowActive = true;
    bool soundPlaying = false;
};

std::unique_ptr<Models> models;
Last last;
Encoder encoder;
Decoder decoder;
StartState recordedStart;
int64_t startedAt = 0;
uint32_t reads = 0;
uint32_t frames = 0;
// The scene the game named for the frame it is about to show, and that of
// the last frame shown: where they differ, the frame is a scene's first.
std::string sceneNamed, sceneShown;
bool sceneCheckpoints = true;

// ---- playing back ----
File played;
std::vector<uint8_t> lastKept; // the file of the last game recorded
bool loaded = false;
bool departed = false;
bool stopRequested = false; // the viewer ended it (Esc, the window closed)
bool viewerPaused = false;
bool audioPausedByGame = false;
int speed = 1;
bool anchored = false;
uint32_t anchorGame = 0, anchorWall = 0;
std::FILE* digestLog = nullptr;

bool Playing() {
    return mode == Mode::Play;
}

std::string Named() {
    return "zorvane: replay " + targetPath;
}

// The record no longer says what the game does: said once, and the run ends.
[[noreturn]] void Departs(const std::string& how) {
    departed = true;
    active = false;
    std::fprintf(stderr, "%s departs from its record at frame %u: %s\n", Named().c_str(), frames,
                 how.c_str());
    throw ProcessEnd{1};
}

// Counts a read; played back, a read beyond the record's last is a departure.
void Count() {
    ++reads;
    if (Playing() && reads > played.header.reads)
        Departs("the game reads on past the end of its record");
}

bool Bit(BitModel& m, bool value) {
    if (Playing()) return decoder.Bit(m);
    encoder.Bit(m, value);
    return value;
}
template <typename Model> uint32_t Number(Model& m, uint32_t value) {
    if (Playing()) return m.Get(decoder);
    m.Put(encoder, value);
    return value;
}
template <int Bits> uint32_t Tree(TreeModel<Bits>& m, uint32_t value) {
    if (Playing()) return m.Get(decoder);
    m.Put(encoder, value);
    return value;
}
uint32_t Direct(uint32_t value, int bits) {
    if (Playing()) return decoder.Direct(bits);
    encoder.Direct(value, bits);
    return value;
}
// A yes/no learnt from the one before it.
bool Flag(BitModel (&m)[2], bool& previous, bool value) {
    previous = Bit(m[previous ? 1 : 0], value);
    return previous;
}

// ---- the pace of a replay shown in the window ----
void Anchor() {
    anchorGame = last.clock;
    anchorWall = host::WallMilliseconds();
    anchored = true;
}

// Waits until the wall clock has caught up with the game's time `now`.
void Pace(uint32_t now) {
    if (!paced) return;
    if (!anchored) {
        last.clock = now;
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
                last.clock = now;
                Anchor();
            }
            return;
        }
        host::Idle();
    }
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

// ---- keeping the recorded game ----
std::string Fail(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Makes the folder and its parents; "" or why not.
std::string MakeFolder(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return Fail("cannot make it");
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a folder";
    return "";
}

bool WriteAll(std::FILE* f, const std::vector<uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// A replay's name in the folder: "YYYYMMDD-HHMMSS-SCORE.zvr"; false for any other.
bool KeptName(const std::string& name, std::string& when, long long& score) {
    if (name.size() < 21 || name.compare(name.size() - 4, 4, ".zvr") != 0 || name[8] != '-' ||
        name[15] != '-')
        return false;
    const std::string digits = name.substr(0, 8) + name.substr(9, 6);
    const std::string points = name.substr(16, name.size() - 20);
    auto allDigits = [](const std::string& s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!allDigits(digits) || !allDigits(points) || points.size() > 12) return false;
    when = digits;
    score = std::stoll(points);
    return true;
}

// The best BestKept by score and the last LastKept stay; the others go.
void Prune() {
    struct Kept {
        std::string name, when;
        long long score;
        bool keep;
    };
    std::vector<Kept> all;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            Kept k{e->d_name, "", 0, false};
            if (KeptName(k.name, k.when, k.score)) all.push_back(k);
        }
        ::closedir(dir);
    }
    std::sort(all.begin(), all.end(), [](const Kept& a, const Kept& b) {
        return a.score != b.score ? a.score > b.score : a.when > b.when;
    });
    for (size_t i = 0; i < all.size() && i < BestKept; ++i)
        all[i].keep = true;
    std::sort(all.begin(), all.end(), [](const Kept& a, const Kept& b) { return a.when > b.when; });
    for (size_t i = 0; i < all.size() && i < LastKept; ++i)
        all[i].keep = true;
    for (const Kept& k : all)
        if (!k.keep) ::unlink((folder + "/" + k.name).c_str());
}

// Into the folder through a temporary beside it, so a replay is whole or absent.
void KeepInFolder(const std::vector<uint8_t>& bytes, int32_t score) {
    if (folder.empty()) {
        std::fprintf(stderr, "zorvane: cannot keep the replay: neither XDG_DATA_HOME nor HOME "
                             "says where\n");
        return;
    }
    if (const std::string why = MakeFolder(folder); !why.empty()) {
        std::fprintf(stderr, "zorvane: cannot keep the replay in %s: %s\n", folder.c_str(),
                     why.c_str());
        return;
    }
    const std::time_t when = std::time_t(startedAt);
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string path =
        folder + "/" + stamp + "-" + std::to_string(score < 0 ? 0 : score) + ".zvr";
    std::string temporary = folder + "/.replay-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    std::string why;
    if (fd < 0) {
        why = Fail("cannot write");
    } else {
        ::fchmod(fd, 0644); // a replay is the player's to share
        std::FILE* f = ::fdopen(fd, "wb");
        const bool written = f && WriteAll(f, bytes);
        if (!written) why = Fail("cannot write");
        if (f ? std::fclose(f) != 0 : ::close(fd) != 0) {
            if (why.empty()) why = Fail("cannot write");
        }
        if (why.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
            why = Fail("cannot put it in place");
        if (!why.empty()) ::unlink(temporary.c_str());
    }
    if (!why.empty()) {
        std::fprintf(stderr, "zorvane: cannot keep the replay %s: %s\n", path.c_str(), why.c_str());
        return;
    }
    Prune();
}

void KeepInTarget(const std::vector<uint8_t>& bytes) {
    const bool written = target && WriteAll(target, bytes);
    const bool closed = target && std::fclose(target) == 0;
    target = nullptr;
    if (!written || !closed)
        std::fprintf(stderr, "zorvane: cannot write the replay %s: %s\n", targetPath.c_str(),
                     std::strerror(errno));
}

void ResetGameState() {
    if (!models) models = std::make_unique<Models>();
    *models = Models{};
    last = Last{};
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

// ===========================================================================
void RecordEveryGame(const std::string& into) {
    Off();
    mode = Mode::EveryGame;
    folder = into;
}

void RecordFirstGame(const std::string& path) {
    Off();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::invalid_argument("--record: cannot write '" + path +
                                    "': " + std::strerror(errno));
    mode = Mode::FirstGame;
    targetPath = path;
    target = f;
}

void PlayBack(const std::string& path, bool atItsPace, bool verify) {
    Off();
    mode = Mode::Play;
    targetPath = path;
    paced = atItsPace;
    verifying = verify;
}

void Off() {
    active = false;
    if (target) std::fclose(target);
    target = nullptr;
    mode = Mode::Off;
    folder.clear();
    targetPath.clear();
    paced = verifying = false;
    played = File{};
    loaded = departed = stopRequested = viewerPaused = audioPausedByGame = anchored = false;
    speed = 1;
    if (digestLog) std::fclose(digestLog);
    digestLog = nullptr;
}

std::string DefaultFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/zorvane/replays";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/zorvane/replays";
    return "";
}

bool Recording() {
    return mode == Mode::EveryGame || mode == Mode::FirstGame;
}

bool PlayingBack() {
    return Playing();
}

bool ShownAtItsPace() {
    return Playing() && paced;
}

void SetGameVersion(const std::string& version) {
    gameVersion = version;
}

void SetAssetsChecksum(uint64_t checksum) {
    assetsChecksum = checksum;
}

void RecordInFormat(uint16_t format) {
    recordFormat = format >= 1 && format <= FormatVersion ? format : FormatVersion;
}

bool LoadPlayBack(std::string& why) {
    if (!ReadFile(targetPath, played, why)) {
        why = targetPath + " " + why;
        return false;
    }
    if (played.header.assetsChecksum != assetsChecksum) {
        why = targetPath + " was played with other pictures and sounds than this game's data.lib";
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
            KeepInFolder(bytes, score);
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
        std::printf("replay %s verified: score %d, stage %d, %u frames\n", targetPath.c_str(),
                    int(score), int(stage), frames);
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

uint32_t LastClock() {
    return last.clock;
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

// ---- the reads ----
uint32_t RecordedMilliseconds() {
    Count();
    const uint32_t between = std::min<uint32_t>(reads - last.clockRead - 1, 3);
    const uint32_t read = Playing() ? 0 : host::Milliseconds();
    uint32_t now;
    if (last.since == 2) {
        SmallNumberModel& m = models->clockAfterDue[std::min<uint32_t>(last.lastAfterDue, 15)];
        last.lastAfterDue = Number(m, Folded(int32_t(read - last.dueAt)));
        now = last.dueAt + uint32_t(Unfolded(last.lastAfterDue));
    } else if (last.since == 1) {
        const uint32_t idled = last.clock + last.notDueSince;
        now = idled + uint32_t(Unfolded(
                          Number(models->clockAfterIdle[between], Folded(int32_t(read - idled)))));
    } else {
        now = last.clock + Number(models->clockStep[between], read - last.clock);
    }
    if (Playing()) Pace(now);
    last.clock = now;
    last.clockRead = reads;
    last.since = 0;
    last.notDueSince = 0;
    return now;
}

int32_t RecordedSecondsOfDay() {
    Count();
    const int32_t value = Playing() ? 0 : host::SecondsOfDay();
    const uint32_t step = Number(models->seconds, uint32_t(value) - uint32_t(last.seconds));
    last.seconds = int32_t(uint32_t(last.seconds) + step);
    return last.seconds;
}

uint32_t RecordedTimerSeed() {
    Count();
    return Direct(Playing() ? 0 : host::TimerSeed(), 32);
}

bool RecordedFrameDue(uint32_t stamp, uint32_t period) {
    Count();
    const bool due = Bit(models->frameDue[std::min<uint32_t>(last.notDue, 32)],
                         !Playing() && host::Milliseconds() - stamp >= period);
    last.notDue = due ? 0 : last.notDue + 1;
    last.since = due ? 2 : std::max(last.since, 1);
    if (due) {
        last.dueAt = stamp + period;
    } else {
        ++last.notDueSince;
        if (Playing())
            PlayBackIdle();
        else
            host::Idle();
    }
    return due;
}

void RecordedReadKeyboard(uint8_t keys[256]) {
    Count();
    if (!Playing()) host::ReadKeyboard(keys);
    BitModel& sameModel = models->keysSame[last.keysSame ? 1 : 0];
    const bool same =
        Bit(sameModel, !Playing() && std::memcmp(keys, last.keys, sizeof last.keys) == 0);
    last.keysSame = same;
    if (!same) {
        uint32_t changed = 0;
        if (!Playing())
            for (int i = 0; i < 256; ++i)
                changed += keys[i] != last.keys[i];
        changed = Number(models->keysChanged, changed - 1) + 1;
        int at = 0;
        for (uint32_t n = 0; n < changed && n < 256; ++n) {
            if (!Playing())
                while (keys[at] == last.keys[at])
                    ++at;
            const uint32_t index = Tree(models->keyIndex, uint32_t(at));
            last.keys[index] = uint8_t(Tree(models->keyValue, keys[index]));
            at = int(index) + 1;
        }
    }
    std::memcpy(keys, last.keys, sizeof last.keys);
}

bool RecordedNextKeyPress(uint16_t& press) {
    Count();
    uint16_t got = 0;
    const bool waiting = !Playing() && host::NextKeyPress(got);
    if (!Flag(models->pressWaiting, last.press, waiting)) return false;
    const uint32_t low = Tree(models->pressLow, got & 0xFF);
    const uint32_t high = Tree(models->pressHigh, got >> 8);
    press = uint16_t(low | high << 8);
    return true;
}

bool RecordedNextClick() {
    Count();
    return Flag(models->clickWaiting, last.click, !Playing() && host::NextClick());
}

bool RecordedReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]) {
    Count();
    bool readable = false;
    if (!Playing()) readable = host::ReadMouse(dx, dy, buttons);
    readable = Flag(models->mouseReadable, last.mouseReadable, readable);
    // Motion comes mostly with the first read after a frame.
    const int framed = frames != last.mouseFrame ? 1 : 0;
    last.mouseFrame = frames;
    int32_t* moves[2] = {&dx, &dy};
    for (int axis = 0; axis < 2; ++axis) {
        int32_t& v = *moves[axis];
        uint32_t& stillFor = last.mouseStillFor[axis];
        const bool still = Bit(models->mouseStill[axis][std::min<uint32_t>(stillFor, 15)][framed],
                               !Playing() && v == 0);
        stillFor = still ? stillFor + 1 : 0;
        if (still)
            v = 0;
        else
            v = Unfolded(Number(models->mouseMove[axis][framed], Playing() ? 0 : Folded(v) - 1) +
                         1);
    }
    const bool same =
        Bit(models->buttonsSame, !Playing() && std::memcmp(buttons, last.buttons, 4) == 0);
    if (!same)
        for (int i = 0; i < 4; ++i)
            last.buttons[i] = uint8_t(Tree(models->buttons, Playing() ? 0 : buttons[i]));
    std::memcpy(buttons, last.buttons, 4);
    return readable;
}

bool RecordedReadPad(host::PadState& pad) {
    Count();
    bool result = false;
    if (!Playing()) result = host::ReadPad(pad);
    const host::PadState was = last.pad;
    const bool same = Bit(models->padSame,
                          !Playing() && result == last.padResult && pad.attached == was.attached &&
                              pad.buttons == was.buttons && pad.leftX == was.leftX);
    if (!same) {
        last.padResult = Bit(models->padResult, result);
        last.pad.attached = Bit(models->padAttached, pad.attached);
        uint16_t buttons = 0;
        for (int b = 0; b < 16; ++b) {
            const bool flip = Bit(models->padButtonFlip[b], ((pad.buttons ^ was.buttons) >> b) & 1);
            buttons = uint16_t(buttons | (((was.buttons >> b) & 1) ^ (flip ? 1 : 0)) << b);
        }
        last.pad.buttons = buttons;
        if (!Bit(models->padStickSame, !Playing() && pad.leftX == was.leftX)) {
            const int32_t step = Unfolded(
                Number(models->padStick,
                       Playing() ? 0 : Folded(int32_t(pad.leftX) - int32_t(was.leftX)) - 1) +
                1);
            last.pad.leftX = int16_t(uint32_t(int32_t(was.leftX)) + uint32_t(step));
        }
    }
    pad = last.pad;
    return last.padResult;
}

bool RecordedNextPadPress(host::PadButton& button) {
    Count();
    host::PadButton got = host::PadA;
    const bool waiting = !Playing() && host::NextPadPress(got);
    if (!Flag(models->padPressWaiting, last.padPress, waiting)) return false;
    button = host::PadButton(Tree(models->padPress, uint32_t(got)));
    return true;
}

uint32_t RecordedPadsUnplugged() {
    Count();
    const uint32_t value = Playing() ? 0 : host::PadsUnplugged();
    last.unplugged += Number(models->unplugged, value - last.unplugged);
    return last.unplugged;
}

bool RecordedWindowActive() {
    Count();
    return Flag(models->windowActive, last.windowActive, !Playing() && host::WindowActive());
}

bool RecordedCloseRequested() {
    Count();
    const bool recorded = Bit(models->closeRequested, !Playing() && host::CloseRequested());
    if (!Playing()) return recorded;
    // A replay is also ended by its viewer, or by the window closed under it.
    if (host::CloseRequested()) stopRequested = true;
    return recorded || stopRequested;
}

bool RecordedSoundPlaying(int handle) {
    Count();
    const bool playing =
        !Playing() && handle >= 0 && host::AudioBufferStatus(handle) == host::AudioStatusPlaying;
    return Flag(models->soundPlaying, last.soundPlaying, playing);
}

void PlayBackIdle() {
    // Shown at its pace, the recorded clock sets the pace; headless, the
    // host's own clock goes on as it would.
    if (!paced) host::Idle();
}

void PlayBackPauseAudio(bool paused) {
    audioPausedByGame = paused;
    if (!viewerPaused) host::PauseAudio(paused);
}

} // namespace replay
