// The headless host: no window, no audio device, a virtual clock and scripted
// input, so that a run is exact, repeatable and as fast as the machine draws.
//
// Its own state and procedures shared between its files: the virtual clock
// (clock.cpp), the script's steps and the watch for a stalled run
// (scripted.cpp), the input (input.cpp), the window and the frames presented
// (present.cpp), the trace and the screenshots (trace.cpp), the virtual
// audio (audio.cpp); its options and Reset are in options.cpp. Only the
// headless host's own files include this: tests use headless.h, input.h and
// devices.h.
#pragma once

#include "platform/host/host_common.h"
#include "platform/host/script.h"

#include <cstdint>
#include <string>

namespace headless::state {

constexpr int32_t SecondsPerDay = 86400;

// ---- the virtual clock (clock.cpp) ----
extern uint32_t clockMs; // the running clock; the game's is gameClock over it
extern host::HeldClock gameClock;
extern uint64_t elapsedMs; // never wraps, never set: the running time
// elapsedMs but for the time the game's clock was held: the sounds and the
// time of day go with the game, so a paused run is the same game with the
// pause's frames put in.
extern uint64_t gameMs;
// Moves the clocks on by `ms`, watching for a stalled run.
void Advance(uint32_t ms);
void ResetClock();

// ---- the script's steps (scripted.cpp) ----
extern script::Cursor steps;
extern int32_t untilFrame;
extern bool stallWatch;      // on for zorvane-headless and once a script is loaded
extern uint64_t lastFrameAt; // elapsedMs of the last presented frame
// Virtual time without a presented frame after which a scripted run is taken
// to be waiting for input it will never get on a frame.
constexpr uint64_t StallMs = 5000;
// Whether a scripted step is still to come (before the frame --until closes on).
bool StepsLeft();
// Runs the script's steps for every frame up to `frame`.
void RunScriptUpTo(int32_t frame);
void RunStep(const script::Step& step);
// No frame for StallMs: takes the next step, or ends the run.
void Stalled();
void ResetScript();

// ---- input (input.cpp) ----
extern host::InputLatch input;
extern bool closePending;
void ResetInput();
// Whether the game's next reads of the input give what its last ones gave:
// nothing latched or queued, no motion, no close request, and nothing of it
// changed since the game last idled (a frame presented counts as a change).
bool InputSettled();
// Something the game reads has changed (a step, the built-in player, a frame).
void InputChanged();
// The game has idled since the last change.
void InputIdled();

// ---- the window and the frames presented (present.cpp) ----
extern int32_t frameCount;
void ResetPresent();

// ---- the trace and the screenshots (trace.cpp) ----
extern std::string traceScene, traceFields;
// Opens the trace file at `path`; throws std::invalid_argument when it cannot be.
void OpenTrace(const std::string& path);
// Takes a screenshot after frame `frame`, into `path`.
void AddScreenshot(int32_t frame, const std::string& path);
// The presented frame `pixels` traced and its screenshots written; ends the
// run when either cannot be written.
void TraceFrame(const uint16_t* pixels, int width, int height, int pitch);
void ResetTrace();

// ---- the audio device (audio.cpp) ----
void ResetAudio();
// The game's time (gameMs) after now at which a playing sound ends first
// (UINT64_MAX when none will).
uint64_t NextSoundEnd();

// Ends the run from inside whatever loop is running; main returns the status.
[[noreturn]] void EndRun(int status);

} // namespace headless::state
