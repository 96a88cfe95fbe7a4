// What a run does with replays, and the state of a replay played back: set
// by the hosts' options, forgotten by Off.
#include "platform/replay/replay_run.h"
#include "platform/EscapedText.h"
#include "platform/replay/replay_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace replay {

bool active = false;

namespace state {

Mode mode = Mode::Off;
std::string folder;
std::string targetPath;
std::FILE* target = nullptr;
bool paced = false, verifying = false;
std::string gameVersion;
uint64_t assetsChecksum = 0;
uint16_t recordFormat = FormatVersion;
uint32_t lastClock = 0;

File played;
bool loaded = false;
bool departed = false;
bool stopRequested = false;
bool viewerPaused = false;
bool audioPausedByGame = false;
int speed = 1;
bool anchored = false;
uint32_t anchorGame = 0, anchorWall = 0;
std::FILE* digestLog = nullptr;

} // namespace state

using namespace state;

void RecordEveryGame(const std::string& into) {
    // Off comes first because it closes an earlier target and clears the mode and folder set
    // below.
    Off();
    mode = Mode::EveryGame;
    folder = into;
}

void RecordFirstGame(const std::string& path) {
    Off();
    // Opened for writing at once, which empties a file already there. The mode is set only after
    // this succeeds, so a throw leaves replays off.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::invalid_argument("--record: cannot write '" + EscapedText(path) +
                                    "': " + std::strerror(errno));
    mode = Mode::FirstGame;
    targetPath = path;
    target = f;
}

// Only notes the choice: the replay is not opened here, and loaded stays false as Off left it.
void PlayBack(const std::string& path, bool atItsPace, bool verify) {
    Off();
    mode = Mode::Play;
    targetPath = path;
    paced = atItsPace;
    verifying = verify;
}

// Also the reset that the three choosing functions start from. The game's version, the assets'
// checksum, the record format and the last clock are kept. Both file pointers are cleared once
// closed, so a second call closes nothing twice.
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
    // An empty variable counts as unset; taken as it is, it would give a path from the root,
    // /zorvane/replays.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/zorvane/replays";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/zorvane/replays";
    return "";
}

// Tells the mode chosen, not whether a game is under way; active says that.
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
    // Format 0, or one above FormatVersion, falls back to FormatVersion instead of being refused.
    recordFormat = format >= 1 && format <= FormatVersion ? format : FormatVersion;
}

uint32_t LastClock() {
    return lastClock;
}

} // namespace replay
