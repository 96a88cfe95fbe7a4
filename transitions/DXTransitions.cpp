// The transition driver: the scratch surface, the present step, the closing
// step and the error exit. The effects live in StripEffects.cpp and
// BlockEffects.cpp, their table in TransitionFrame.h.
#include "transitions/DXTransitions.h"

#include "platform/DirectDraw.h"
#include "platform/Direct_Input.h"
#include "platform/ErrorHandler.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "platform/host/host.h"
#include "transitions/TransitionFrame.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace {

bool apart = false;

// What the work run while the first frame shows threw, on its way out of the
// transition past the display failures that end the program.
struct FirstFrameWorkFailed {
    std::exception_ptr what;
};

// The work given for the first frame, once; the frame's delay counts from the
// present, the work's time within it.
void DelayAfterPresent(TransitionFrame& f) {
    if (!f.whileFirstFrameShows) {
        Delay(f.delayMs);
        return;
    }
    const uint32_t shown = timeGetTime();
    const std::function<void()> work = std::move(f.whileFirstFrameShows);
    f.whileFirstFrameShows = nullptr;
    try {
        work();
    } catch (...) {
        throw FirstFrameWorkFailed{std::current_exception()};
    }
    Delay(int32_t(f.delayMs - int64_t(timeGetTime() - shown)));
}

} // namespace

void PresentTransitionFrame(TransitionFrame& f) {
    if (&f.scratch != backBuffer.get()) {
        // The back buffer holds the last frame: what changed since goes over it.
        const Rect& r = apart ? f.full : f.changed;
        const Rect c{std::max(r.left, f.full.left), std::max(r.top, f.full.top),
                     std::min(r.right, f.full.right), std::min(r.bottom, f.full.bottom)};
        if (c.left < c.right && c.top < c.bottom)
            backBuffer->BltFast(c.left, c.top, f.scratch, c, DDBLTFAST_WAIT);
    }
    f.changed = Rect{0, 0, 0, 0};
    // Transitions only run at start-up, during the intro.
    host::SetTrace("intro", "");
    PresentFrame(false, true);
    DelayAfterPresent(f);
}

void BuildTransitionFramesApart(bool on) {
    apart = on;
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
    DelayAfterPresent(f);
}

} // namespace

void RunTransition(int32_t effect, const Surface& picture, int16_t width, int16_t height,
                   int16_t step, int16_t delayMs,
                   const std::function<void()>& whileFirstFrameShows) {
    std::unique_ptr<Surface> scratch;
    try {
        const Rect full{0, 0, width, height};
        // Over the whole back buffer the frames are drawn in it, since it
        // holds the old screen and each frame is what the last left plus
        // what the effect draws; a smaller area is built in a scratch surface
        // of its size that starts as the old screen there.
        const bool inPlace =
            !apart && width == backBuffer->Width() && height == backBuffer->Height();
        if (!inPlace) {
            scratch = CreateSurface(width, height);
            scratch->BltFast(0, 0, *backBuffer, full, DDBLTFAST_NOCOLORKEY);
        }
        {
            TransitionFrame f{inPlace ? *backBuffer : *scratch,
                              picture,
                              width,
                              height,
                              step,
                              delayMs,
                              full,
                              nullptr,
                              nullptr,
                              whileFirstFrameShows};
            if (RunEffect(effect, f)) ClosingStep(f);
        } // the auxiliary surfaces go here
        scratch.reset();
    } catch (const FirstFrameWorkFailed& failed) {
        scratch.reset();
        std::rethrow_exception(failed.what);
    } catch (const PlatformError& e) {
        scratch.reset();
        CloseDirectInput();
        ErrorExit("Zorvane", std::to_string(e.code) + ": " + e.description);
    }
}
