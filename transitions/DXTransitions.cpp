// The transition driver: the scratch surface, the present step, the closing
// step and the error exit. The effects live in DXStripEffects.cpp and
// DXBlockEffects.cpp.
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
// screen itself and needs no closing step.
bool RunEffect(int32_t effect, TransitionFrame& f) {
    switch (effect) {
    case 1:
        WipeDown(f);
        break;
    case 2:
        WipeUp(f);
        break;
    case 3:
        WipeRight(f);
        break;
    case 4:
        WipeLeft(f);
        break;
    case 5:
        BlindsDown(f);
        return false;
    case 6:
        BlindsUp(f);
        break;
    case 7:
        SplitHorizontal(f);
        break;
    case 8:
        CloseVertical(f);
        break;
    case 9:
        BoxOut(f);
        break;
    case 10:
        BoxIn(f);
        break;
    case 11:
        SplitVertical(f);
        break;
    case 12:
        CloseHorizontal(f);
        break;
    case 13:
        RandomBlocks(f);
        break;
    case 14:
        ShrinkOld(f);
        break;
    case 15:
        GrowNew(f);
        break;
    case 16:
        SqueezeBands(f);
        break;
    case 17:
        Checkerboard(f);
        break;
    case 18:
        CardFlip(f);
        break;
    case 19:
        SpiralIn(f);
        break;
    case 20:
        PushLeft(f);
        break;
    case 21:
        PushRight(f);
        break;
    case 22:
        PushDown(f);
        break;
    case 23:
        PushUp(f);
        break;
    default:
        break; // no effect: the change is a cut
    }
    return true;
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
