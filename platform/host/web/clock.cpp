// The web host's clock and the browser's turns: the game's blocking loops
// hand the browser its turn from Idle, Present and the vertical-blank wait
// (Asyncify), and a scripted page runs on the headless host's virtual clock.
#include "platform/host/host.h"
#include "platform/host/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

// ---- the page's side (web/pre.js) ----
// clang-format off
EM_ASYNC_JS(void, zv_js_sleep, (int ms), { await Module.zv.sleep(ms); });
EM_JS(int, zv_js_seconds_of_day, (), {
    const now = new Date();
    return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
});
EM_JS(double, zv_js_date_now, (), { return Date.now(); });
// clang-format on

namespace web_host {

double lastTurn = 0;
host::HeldClock gameClock;
uint32_t clockMs = DefaultClock;
uint64_t elapsedMs = 0;
uint64_t gameMs = 0;
int32_t daytimeBase = DefaultDaytime;
uint64_t lastFrameAt = 0;

double Now() {
    return emscripten_get_now();
}

void GiveTurn(int ms) {
    zv_js_sleep(ms);
    lastTurn = Now();
}

void TurnIfDue(double slice) {
    if (Now() - lastTurn >= slice) GiveTurn(0);
}

// (the wall clock's fraction of a millisecond counts: the sleep ends at the
// millisecond, not up to one after it)
int MillisecondsTo(uint32_t target) {
    const double now = Now();
    const int32_t left = int32_t(target - uint32_t(uint64_t(now)));
    return std::max(0, int(std::ceil(left - (now - std::floor(now)))));
}

void Advance(uint32_t ms) {
    clockMs += ms;
    elapsedMs += ms;
    if (!gameClock.held) gameMs += ms;
    if (elapsedMs - lastFrameAt >= StallMs) Stalled();
    TurnIfDue(ScriptedSlice);
}

} // namespace web_host

using namespace web_host;

// ===========================================================================
namespace host {

uint32_t WallMilliseconds() {
    if (scripted) return clockMs;
    return uint32_t(uint64_t(Now()));
}

uint32_t Milliseconds() {
    return gameClock.Now(WallMilliseconds());
}

void HoldClock(bool held) {
    gameClock.Hold(held, WallMilliseconds());
    if (!held) PauseEnded();
}

int32_t SecondsOfDay() {
    if (scripted) return int32_t((uint64_t(daytimeBase) + gameMs / 1000) % SecondsPerDay);
    return zv_js_seconds_of_day();
}

uint32_t TimerSeed() {
    if (scripted) return clockMs;
    const uint64_t now = uint64_t(zv_js_date_now());
    return uint32_t(now ^ (now >> 32)) ^ uint32_t(Now() * 1000);
}

void Idle() {
    if (scripted)
        Advance(1);
    else
        GiveTurn(1);
}

void IdleFor(uint32_t ms) {
    if (scripted) {
        Advance(1);
        return;
    }
    // The page still takes its input and paints meanwhile; a long wait is
    // slept a part at a time all the same.
    constexpr uint32_t LongestSleepMs = 50;
    GiveTurn(std::max(1, MillisecondsTo(WallMilliseconds() + std::min(ms, LongestSleepMs))));
}

} // namespace host
