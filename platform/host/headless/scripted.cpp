// A scripted run of the headless host: the script's steps taken after each
// frame, the frame the run closes on, and the watch that keeps a run from
// waiting for ever on input no frame will bring.
#include "platform/host/headless/scripted.h"
#include "platform/host/headless/input.h"
#include "platform/host/headless/state.h"

#include "platform/PlatformError.h"

#include <cstdio>

namespace headless::state {

script::Cursor steps;
int32_t untilFrame = 0;
bool stallWatch = false;
uint64_t lastFrameAt = 0;

[[noreturn]] void EndRun(int status) {
    throw ProcessEnd{status};
}

bool StepsLeft() {
    return steps.Left(untilFrame);
}

void RunStep(const script::Step& step) {
    using script::Action;
    switch (step.action) {
    case Action::Move:
        headless::MouseMove(step.value);
        break;
    case Action::ButtonDown:
        headless::MouseButton(step.value, true);
        break;
    case Action::ButtonUp:
        headless::MouseButton(step.value, false);
        break;
    case Action::KeyDown:
        headless::KeyDown(step.value);
        break;
    case Action::KeyUp:
        headless::KeyUp(step.value);
        break;
    case Action::Focus:
        headless::SetWindowActive(step.value != 0);
        break;
    case Action::Close:
        headless::RequestClose();
        break;
    case Action::Pad:
        headless::PadAttached(step.value != 0);
        break;
    case Action::Stick:
        headless::PadStick(int16_t(step.value));
        break;
    case Action::PadDown:
    case Action::PadUp:
        headless::PadButton(step.value, step.action == Action::PadDown);
        break;
    }
}

void RunScriptUpTo(int32_t frame) {
    script::Step step;
    while (steps.Due(frame, step))
        RunStep(step);
}

// No frame for StallMs: the game is in a loop that reads input without
// showing anything (the table's wait for the button to come up), which the
// steps of later frames would never reach. The next step is taken now, and
// another after as long again. With none left (or only steps after the frame
// --until closes on) nothing can end the wait.
void Stalled() {
    lastFrameAt = elapsedMs;
    if (script::Step step; steps.TakeNext(untilFrame, step)) return RunStep(step);
    if (gameClock.held)
        std::fprintf(stderr, "zorvane-headless: the game is paused and no scripted input is "
                             "left to resume it; the run ends\n");
    else
        std::fprintf(stderr,
                     "zorvane-headless: no frame presented for %d s of virtual time and no "
                     "scripted input left to end the wait; the run ends\n",
                     int(StallMs / 1000));
    EndRun(3);
}

void ResetScript() {
    steps = script::Cursor{};
    untilFrame = 0;
    stallWatch = false;
    lastFrameAt = 0;
}

} // namespace headless::state

using namespace headless::state;

// ===========================================================================
namespace headless {

void LoadScript(const std::string& text) {
    steps = script::Cursor{script::Parse(text)};
    // Frame 0 acts before anything runs; frames already presented are past.
    RunScriptUpTo(0);
    for (script::Step past; steps.Due(frameCount, past);) {
    }
    stallWatch = true;
    lastFrameAt = elapsedMs;
}

void SetUntil(int32_t frame) {
    untilFrame = frame;
}

} // namespace headless
