// The records that cross the host seam (host.h): the pad's buttons and
// state, and a sound's format and status. Headers that only name them (the
// platform's input and sound) include this alone, so that a new host call
// rebuilds only what calls the host.
#pragma once

#include <cstdint>

namespace host {

// Game controllers (all those attached seen as one pad): the buttons, the
// left stick's horizontal axis and the right trigger, read as a button.
enum PadButton : uint8_t {
    PadA,
    PadB,
    PadX,
    PadY,
    PadBack,
    PadStart,
    PadLeftShoulder,
    PadRightShoulder,
    PadUp,
    PadDown,
    PadLeft,
    PadRight,
    PadRightTrigger,
    PadButtonCount
};
struct PadState {
    bool attached = false;
    uint16_t buttons = 0; // bit 1 << PadButton: down now or pressed since the last read
    int16_t leftX = 0;    // -32768 (left) .. 32767 (right)
};

// A sound's samples as LibFile decodes them, and what AudioBufferStatus says.
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};
constexpr uint32_t AudioStatusPlaying = 1;
constexpr uint32_t AudioStatusLooping = 4;

} // namespace host
