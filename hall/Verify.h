// Verification: a replay is played again by the game's own engine, exactly as
// zorvane-headless --replay FILE --verify plays it, and what that play ends
// with is the game's record in the hall. Nothing the file claims is taken
// unless the play bears it out.
#pragma once

#include "platform/host/replay_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hall {

struct Verdict {
    bool verified = false;
    std::string error; // one sentence, when not verified
    int32_t score = 0;
    int32_t stage = 0;
    uint32_t frames = 0;
    replay::Ending ending = replay::Ending::PlayedOut;
    std::string typedName; // typed into the game's own name entry, "" when none was
    std::string gameVersion;
};

// The engine of this process made ready to play replays: the pictures,
// sounds and font of the archive at `dataPath` loaded, the devices of the
// headless host opened, as zorvane-headless starts before it plays. False
// with why, in a sentence's end, when the archive cannot be played from.
bool LoadEngine(const std::string& dataPath, std::string& why);
// The checksum of the loaded pictures and sounds, as replays name theirs.
uint64_t EngineAssetsChecksum();

// The checks made before a replay is played, on its bytes alone: a whole
// replay of this game's format, of these pictures and sounds, with the
// game's taunts, no longer than `maxFrames`. "" when it may be played, else
// why in one sentence.
std::string CheckBeforePlay(const uint8_t* data, size_t size, uint64_t assetsChecksum,
                            uint32_t maxFrames);

// Plays the replay to its end in this process (LoadEngine done). The game's
// state is the program's, so a process plays one replay from its pristine
// start-up state: the workers fork a child for each.
Verdict PlayHere(const std::vector<uint8_t>& bytes);

// The CPU seconds a replay of `frames` frames may take to play.
int PlaySecondsAllowed(uint32_t frames);

// `text` cut to the characters the game's font draws (letters, digits, space
// and ? ! . _ , :), spaces at either end dropped, at most 10 kept.
std::string DrawableName(const std::string& text);

} // namespace hall
