// The headless host's virtual clock: it advances only when the game idles
// (1 ms a time), in timed waits and in the vertical-blank wait, so that a run
// is exact and as fast as the machine draws. The time of day and the sounds
// go by the game's clock, which a pause holds.
//
// A timed wait goes a millisecond at a time while anything the game reads may
// still change: a pass of its loop reads the input every time it idles, and
// a window's game idles as often. Once the input has settled (the last reads
// took everything latched and queued, nothing has come since, and the game
// has idled once since the frame), every further pass until the wait is over
// reads the same, so the wait is taken in one step, though never past a
// moment something else changes (a sound's end, a second of the time of day,
// the watch for a stalled run). A game recorded or played back, and the
// --audio mix-down, go by the millisecond as before.
#include "platform/host/headless/clock.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/state.h"
#include "platform/host/host.h"

#include "platform/MixDown.h"
#include "platform/replay/replay_run.h"

#include <algorithm>

namespace headless::state {

namespace {
constexpr uint32_t DefaultClock = 1000000;
constexpr int32_t DefaultDaytime = 43200;
// The time of day: `base` seconds after midnight when the game's time was `start`.
struct Daytime {
    int32_t base = DefaultDaytime;
    uint64_t start = 0;
};
Daytime daytime;
} // namespace

uint32_t clockMs = DefaultClock;
host::HeldClock gameClock;
uint64_t elapsedMs = 0;
uint64_t gameMs = 0;

void Advance(uint32_t ms) {
    clockMs += ms;
    elapsedMs += ms;
    if (!gameClock.held) gameMs += ms;
    mixdown::RunTo(gameMs); // --audio: the mix goes on with the game's clock
    // A replay's own reads end any wait of the game it plays.
    if (stallWatch && elapsedMs - lastFrameAt >= StallMs && !replay::PlayingBack()) Stalled();
}

// How far a wait of `ms` may go in one step (1 when it must go by the millisecond).
uint32_t IdleStep(uint32_t ms) {
    if (ms <= 1 || replay::active || mixdown::Active() || !InputSettled()) {
        InputIdled();
        return 1;
    }
    uint64_t step = ms;
    if (stallWatch) {
        const uint64_t stallAt = lastFrameAt + StallMs;
        step = stallAt > elapsedMs ? std::min(step, stallAt - elapsedMs) : 1;
    }
    if (!gameClock.held) {
        const uint64_t soundEnd = NextSoundEnd();
        step = soundEnd > gameMs ? std::min(step, soundEnd - gameMs) : 1;
        step = std::min<uint64_t>(step, 1000 - (gameMs - daytime.start) % 1000);
    }
    return uint32_t(step);
}

void ResetClock() {
    headless::SetClock(DefaultClock);
    elapsedMs = gameMs = 0;
    daytime = Daytime{};
}

} // namespace headless::state

using namespace headless::state;

// ===========================================================================
namespace host {

uint32_t Milliseconds() {
    return gameClock.Now(clockMs);
}

void HoldClock(bool held) {
    gameClock.Hold(held, clockMs);
}

uint32_t WallMilliseconds() {
    return clockMs;
}

int32_t SecondsOfDay() {
    uint64_t seconds = uint64_t(daytime.base) + (gameMs - daytime.start) / 1000;
    return int32_t(seconds % SecondsPerDay);
}

uint32_t TimerSeed() {
    return clockMs;
}

void Idle() {
    Advance(1);
}

void IdleFor(uint32_t ms) {
    Advance(IdleStep(ms));
}

void WaitVerticalBlank() {
    Advance(NextVerticalBlank(clockMs) - clockMs);
}

} // namespace host

// ===========================================================================
namespace headless {

void SetClock(uint32_t ms) {
    clockMs = ms;
    gameClock = host::HeldClock{};
}

void SetDaytime(int32_t seconds) {
    daytime.base = ((seconds % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
    daytime.start = gameMs;
}

bool ClockHeld() {
    return gameClock.held;
}

} // namespace headless
