// A scripted page (?script=FILE): the script's steps, by the headless host's
// rules, taken after each frame as zorvane-headless takes them, so that the
// same script gives the same trace here.
#include "platform/host/web/web.h"

#include "platform/PlatformError.h"

#include <emscripten.h>

#include <cstdio>
#include <stdexcept>

// ---- the page's side (web/pre.js) ----
// clang-format off
EM_ASYNC_JS(void, zv_js_refuse_script, (const char* why), {
    await Module.zv.refuseScript(UTF8ToString(why));
});
// clang-format on

namespace web_host {

script::Cursor steps;

namespace {

// One step of the script, as the headless host takes it.
void RunStep(const script::Step& step) {
    using script::Action;
    switch (step.action) {
    case Action::Move:
        if (mouseWanted) input.Move(step.value, 0);
        break;
    case Action::ButtonDown:
    case Action::ButtonUp:
        if (step.action == Action::ButtonDown) LeftButtonPressed();
        input.Button(0, step.action == Action::ButtonDown);
        break;
    case Action::KeyDown:
    case Action::KeyUp:
        KeyChanged(step.value, step.action == Action::KeyDown);
        break;
    case Action::Focus:
        scriptedActive = step.value != 0;
        if (!scriptedActive) mouseWanted = false;
        break;
    case Action::Close:
        closePending = true;
        break;
    case Action::Pad:
        if (step.value)
            input.padAttached = true;
        else if (input.padAttached)
            input.PadGone();
        break;
    case Action::Stick:
        if (input.padAttached) input.padLeftX = int16_t(step.value);
        break;
    case Action::PadDown:
    case Action::PadUp:
        if (step.value < 0 || step.value >= host::PadButtonCount || !input.padAttached) break;
        if (step.action == Action::PadDown)
            input.PadDown(host::PadButton(step.value));
        else
            input.PadUp(host::PadButton(step.value));
        break;
    }
}

[[noreturn]] void EndRun(int status) {
    throw ProcessEnd{status};
}

} // namespace

void LoadScript(const std::string& path) {
    try {
        steps = script::Cursor{script::Parse(script::ReadFile(path))};
    } catch (const std::invalid_argument& e) {
        // The page says so and offers a reload; the game waits for it.
        zv_js_refuse_script(e.what());
        throw;
    }
}

// No frame for StallMs: the game waits in a loop that shows nothing (the
// table's wait for the button to come up), so the script's next step is
// taken now, as the headless host does; with none left, the run ends.
void Stalled() {
    lastFrameAt = elapsedMs;
    if (script::Step step; steps.TakeNext(untilFrame, step)) return RunStep(step);
    std::fprintf(stderr,
                 "zorvane: no frame presented for %d s of virtual time and no scripted input "
                 "left to end the wait; the run ends\n",
                 int(StallMs / 1000));
    EndRun(3);
}

void RunScriptUpTo(int32_t frame) {
    script::Step step;
    while (steps.Due(frame, step))
        RunStep(step);
}

} // namespace web_host
