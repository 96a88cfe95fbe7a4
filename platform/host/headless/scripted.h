// The headless host's input script and when its run ends (headless.h lists
// the rest of its test interface).
#pragma once

#include <cstdint>
#include <string>

namespace headless {

// An input script (platform/host/script.h): throws std::invalid_argument
// naming the line for a malformed one. Frame 0 actions take effect at once;
// frame N actions right after frame N is presented.
//
// Loading a script (and host::Start) also watches for a stalled run: once
// 5000 ms of virtual time pass without a presented frame, the next step is
// taken then (and again after as long again); with no step left, or only
// steps after the SetUntil frame, the host's clock (Idle, WaitVerticalBlank)
// writes one line on stderr and throws ProcessEnd{3}. A paused game's frames
// count only while a step is left to come.
void LoadScript(const std::string& text);
// After frame N is presented, a close request is made (0: never).
void SetUntil(int32_t frame);

} // namespace headless
