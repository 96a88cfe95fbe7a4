// The game controller's record as it crosses the host seam (host.h): its
// buttons and state. The platform's input (Direct_Input.h) needs only this,
// so that a new host call or sound record rebuilds nothing that reads keys.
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

} // namespace host
