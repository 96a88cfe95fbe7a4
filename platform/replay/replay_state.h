// The replays' own state, shared between their files: what the run does
// with replays and the state of the replay played back (replay_run.cpp, which
// the hosts may reach), the models and coders of the game being recorded or
// played (replay.cpp), and the procedures the reads (replay_reads.cpp), the
// pace (replay.cpp) and the keeping of files (replay_keep.cpp) share. Only
// the replays' own files include this.
#pragma once

#include "platform/host/host.h"
#include "platform/replay/replay_coder.h"
#include "platform/replay/replay_format.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace replay::state {

// ---- what the run does (replay_run.cpp) ----
enum class Mode { Off, EveryGame, FirstGame, Play };
extern Mode mode;
extern std::string folder;     // EveryGame
extern std::string targetPath; // FirstGame, Play
extern std::FILE* target;
extern bool paced, verifying;
extern std::string gameVersion;
extern uint64_t assetsChecksum;
// Games are recorded in this format; replays of format 1 keep a checkpoint
// only every CheckpointFrames frames, so a scene as short as a table clicked
// away could pass between two of them unchecked.
extern uint16_t recordFormat;
constexpr uint16_t FirstSceneCheckpointFormat = 2;
// The game's clock as the game last read it.
extern uint32_t lastClock;

// ---- playing back (replay_run.cpp: Off forgets it all) ----
extern File played;
extern bool loaded;
extern bool departed;
extern bool stopRequested; // the viewer ended it (Esc, the window closed)
extern bool viewerPaused;
extern bool audioPausedByGame;
extern int speed;
extern bool anchored;
extern uint32_t anchorGame, anchorWall;
extern std::FILE* digestLog;

inline bool Playing() {
    return mode == Mode::Play;
}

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

// ---- the game recorded or played (replay.cpp) ----
extern std::unique_ptr<Models> models;
extern Last last;
extern Encoder encoder;
extern Decoder decoder;
extern uint32_t reads;
extern uint32_t frames;

// The record no longer says what the game does: said once, and the run ends.
[[noreturn]] void Departs(const std::string& how);
// Counts a read; played back, a read beyond the record's last is a departure.
void Count();
// Takes up the recorded pace from the game's time as it stands.
void Anchor();
// Waits until the wall clock has caught up with the game's time `now`.
void Pace(uint32_t now);

// ---- the coding, the same both ways (replay_reads.cpp) ----
inline bool Bit(BitModel& m, bool value) {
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
inline uint32_t Direct(uint32_t value, int bits) {
    if (Playing()) return decoder.Direct(bits);
    encoder.Direct(value, bits);
    return value;
}
// A yes/no learnt from the one before it.
inline bool Flag(BitModel (&m)[2], bool& previous, bool value) {
    previous = Bit(m[previous ? 1 : 0], value);
    return previous;
}

// ---- keeping the recorded game (replay_keep.cpp) ----
// Into the folder through a temporary beside it, so a replay is whole or absent.
void KeepInFolder(const std::vector<uint8_t>& bytes, int32_t score, int64_t startedAt);
void KeepInTarget(const std::vector<uint8_t>& bytes);

} // namespace replay::state
