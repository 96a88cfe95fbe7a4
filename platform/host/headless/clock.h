// The headless host's virtual clock and time of day, as tests set them
// (headless.h lists the rest of its test interface).
#pragma once

#include <cstdint>

namespace headless {

// SetClock sets the game's clock and lets go of a hold.
void SetClock(uint32_t ms);
void SetDaytime(int32_t seconds);

} // namespace headless
