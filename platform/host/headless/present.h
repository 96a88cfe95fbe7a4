// The frames the headless host has presented (headless.h lists the rest of
// its test interface).
#pragma once

#include <cstdint>
#include <vector>

namespace headless {

int32_t FrameCount();                     // frames presented so far
const std::vector<uint16_t>& LastFrame(); // the last presented frame, 640 x 480
// Whether Present keeps a copy of each frame for LastFrame (on after Reset).
// zorvane-headless turns it off, as nothing there reads it; while it is off
// LastFrame holds the last frame presented while it was on.
void KeepFrames(bool on);

} // namespace headless
