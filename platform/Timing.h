// The millisecond clock and the pacing rule every loop of the game uses.
#pragma once

#include <cstdint>

constexpr uint32_t FramePeriod = 13;

// timeGetTime: the 32-bit millisecond counter.
uint32_t timeGetTime();

// True when at least FramePeriod ms have passed since `stamp` (wrap-safe).
// When the frame is not due it idles briefly first, so no loop spins a core.
bool FrameDue(uint32_t stamp);
