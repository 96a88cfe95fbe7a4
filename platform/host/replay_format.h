// The replay file (.zvr): one game's reads from the host, the state the game
// started from, and how it ended. All numbers are little-endian.
//
//   "ZVRP"                       magic
//   u16  format version          (FormatVersion; a newer one is refused, an
//                                 older one read and played as it was made)
//   u32  length of the whole file
//   u8 n, n bytes                the game's version ("0.1.0")
//   u64  checksum of the pictures and sounds (every entry of data.lib but hs.dat)
//   i64  when the game began, in seconds since 1970-01-01 UTC
//   i32  final score, i32 final stage, u32 frames presented,
//   u8   how it ended (Ending), u32 reads recorded
//   the start state:
//     u8   1: full screen, 2: the window had the focus, 4: it had had it once
//     u32  pads unplugged, as the pause last counted them
//     180  the high-score table, as hs.dat holds it
//     4 x (u8 n, n bytes)        scan codes of the left, right, fire and pause keys
//     u8 n, n bytes, i32         the wave taunts' order and the index of the last one
//     u8 n, n bytes, i32         the same for the gloats
//     32   the keys down (bit k of byte k / 8: scan code k)
//     u8   the mouse buttons down (bit i: button i)
//     u8, u16, i16               the pad: attached, buttons, stick
//     i16  frames towards the next frames-per-second figure (its clock reads)
//   u32 n, n bytes               the reads, range coded (replay_coder.h), with
//                                a checkpoint (32 bits of a digest of the
//                                game's picture) every 60 frames shown and,
//                                from format 2 on, at the first frame of
//                                every scene
//   u32  CRC-32 of everything before it
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

constexpr char Magic[4] = {'Z', 'V', 'R', 'P'};
constexpr uint16_t FormatVersion = 2;
// The largest replay read: hours of play take a few megabytes.
constexpr uint32_t MaxFileBytes = 64u << 20;
constexpr int HighScoreBytes = 180;
constexpr size_t MaxListBytes = 64; // a key list or a taunt order

enum class Ending : uint8_t {
    PlayedOut = 0, // to the end of the high-score table
    Abandoned = 1, // Esc
    Closed = 2,    // the window was closed
};

// What the game carried into the recorded game from before it.
struct StartState {
    bool fullScreen = false;
    bool windowHadFocus = false;
    bool windowEverHadFocus = false;
    uint32_t padsUnplugged = 0;
    uint8_t highScores[HighScoreBytes] = {};
    std::vector<uint8_t> leftKeys, rightKeys, fireKeys, pauseKeys;
    std::vector<uint8_t> waveTauntOrder;
    int32_t waveTauntIndex = -1;
    std::vector<uint8_t> gloatOrder;
    int32_t gloatIndex = -1;
    uint8_t keysDown[32] = {};
    uint8_t mouseButtons = 0;
    bool padAttached = false;
    uint16_t padButtons = 0;
    int16_t padStick = 0;
    int16_t fpsFrames = 0;
};

struct Header {
    uint16_t format = FormatVersion;
    std::string gameVersion;
    uint64_t assetsChecksum = 0;
    int64_t startedAt = 0;
    int32_t score = 0;
    int32_t stage = 0;
    uint32_t frames = 0;
    Ending ending = Ending::PlayedOut;
    uint32_t reads = 0;
};

struct File {
    Header header;
    StartState start;
    std::vector<uint8_t> reads; // range coded
};

std::vector<uint8_t> Encode(const File& file);
// Written in the file's own format (header.format).
// False, with `why` saying what is wrong in a few words ("not a replay",
// "damaged", "a replay of format 3, newer than this game reads"), for
// anything but a whole replay of this format or an older one.
bool Decode(const uint8_t* data, size_t size, File& file, std::string& why);
// Reads and decodes the file at `path`: a regular file of at most
// MaxFileBytes, opened without waiting (a FIFO is refused at once).
bool ReadFile(const std::string& path, File& file, std::string& why);

uint32_t Crc32(const uint8_t* data, size_t size);

} // namespace replay
