// The web host's clock and the browser's turns: the game's blocking loops
// hand the browser its turn from Idle, Present and the vertical-blank wait
// (Asyncify), and a scripted page runs on the headless host's virtual clock.
#include "platform/host/host.h"
#include "platform/host/web/web.h"

#include <emscripten.h>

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

namespace {

// Pacing in real time. The game waits for its next frame by idling until it
// is due; waking the page every millisecond for that costs more than the
// game's drawing. So Idle sleeps through most of a wait, up to a little
// before the frame that the spacing of the last two predicts, and a
// millisecond at a time after that: a frame is never later than a
// millisecond-step wait would make it, unless the game's pace quickens.
double idleEndedAt = -1; // when the last Idle returned
bool idledSinceFrame = false;
double frameStartedAt = -1; // when the last frame's wait ended
double framePeriod = 0;     // between the last two frames' starts (0: unknown)
constexpr double WakeEarlyMs = 2, LongestPeriodMs = 100;

void IdleInRealTime() {
    int ms = 1;
    if (framePeriod > 0) {
        const double early = frameStartedAt + framePeriod - WakeEarlyMs - Now();
        if (early >= 2) ms = int(early);
    }
    GiveTurn(ms);
    idleEndedAt = lastTurn;
    idledSinceFrame = true;
}

} // namespace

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

void NoteFrameStart() {
    if (!idledSinceFrame) {
        // Frames back to back: nothing to predict from, this time or next.
        framePeriod = 0;
        frameStartedAt = -1;
        return;
    }
    idledSinceFrame = false;
    framePeriod = frameStartedAt >= 0 ? idleEndedAt - frameStartedAt : 0;
    if (framePeriod > LongestPeriodMs) framePeriod = 0;
    frameStartedAt = idleEndedAt;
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
        IdleInRealTime();
}

} // namespace host
