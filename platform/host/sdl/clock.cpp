// The SDL host's clock: SDL's ticks, held while the game is paused, and the
// time of day.
#include "platform/host/host.h"
#include "platform/host/sdl/sdl.h"

#include <ctime>

namespace sdl_host {
namespace {
host::HeldClock gameClock;
} // namespace
} // namespace sdl_host

using namespace sdl_host;

// ===========================================================================
namespace host {

uint32_t Milliseconds() {
    return gameClock.Now(SDL_GetTicks());
}

void HoldClock(bool held) {
    gameClock.Hold(held, SDL_GetTicks());
}

uint32_t WallMilliseconds() {
    return SDL_GetTicks();
}

int32_t SecondsOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

uint32_t TimerSeed() {
    uint64_t counter = SDL_GetPerformanceCounter();
    return uint32_t(counter ^ (counter >> 32)) ^ uint32_t(std::time(nullptr));
}

void Idle() {
    SDL_Delay(1);
}

void IdleFor(uint32_t) {
    Idle();
}

} // namespace host
