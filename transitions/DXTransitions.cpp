// The transition driver: the scratch surface, the present step, the closing
// step and the error exit. The effects live in StripEffects.cpp and
// BlockEffects.cpp, their table in TransitionFrame.h.
#include "transitions/DXTransitions.h"

#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/ErrorHandler.h"
#include "platform/PlatformError.h"
#include "platform/host/host.h"
#include "transitions/TransitionFrame.h"

#include <memory>
#include <string>

void PresentTransitionFrame(TransitionFrame& f) {
    backBuffer->BltFast(0, 0, f.scratch, f.full, DDBLTFAST_WAIT);
    // Transitions only run at start-up, during the intro.
    host::SetTrace("intro", "");
    PresentFrame(false, true);
    Delay(f.delayMs);
}

void MakeOldCopy(TransitionFrame& f) {
    f.oldCopy = CreateSurface(f.width, f.height);
    f.oldCopy->BltFast(0, 0, f.scratch, f.full, DDBLTFAST_DONOTWAIT);
}

namespace {

// Runs the effect's frames; false when the effect leaves the whole picture on
// screen itself and needs no closing step. Any other number is no effect: the
// change is a cut.
bool RunEffect(int32_t effect, TransitionFrame& f) {
    if (effect < 1 || effect > TransitionEffectCount) return true;
    const TransitionEffect& e = TransitionEffects[effect - 1];
    e.run(f);
    return e.closingStep;
}

// The whole new picture on screen; copied twice so that after a page flip
// both buffers hold it.
void ClosingStep(TransitionFrame& f) {
    backBuffer->BltFast(0, 0, f.picture, f.full, DDBLTFAST_WAIT);
    host::SetTrace("intro", "");
    PresentFrame(false, true);
    backBuffer->BltFast(0, 0, f.picture, f.full, DDBLTFAST_WAIT);
    Delay(f.delayMs);
}

} // namespace

void RunTransition(int32_t effect, const Surface& picture, int16_t width, int16_t height,
                   int16_t step, int16_t delayMs) {
    std::unique_ptr<Surface> scratch;
    try {
        scratch = CreateSurface(width, height);
        const Rect full{0, 0, width, height};
        // The scratch surface starts as the old screen.
        scratch->BltFast(0, 0, *backBuffer, full, DDBLTFAST_NOCOLORKEY);
        {
            TransitionFrame f{*scratch, picture, width,   height, step,
                              delayMs,  full,    nullptr, nullptr};
            if (RunEffect(effect, f)) ClosingStep(f);
        } // the auxiliary surfaces go here
        scratch.reset();
    } catch (const PlatformError& e) {
        scratch.reset();
        CloseDirectInput();
        ErrorExit("Zorvane", std::to_string(e.code) + ": " + e.description);
    }
}
