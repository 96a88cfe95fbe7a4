// What every transition effect shares within one call: the scratch surface
// the frame is built in, the new picture, the sizes, and the present step.
#pragma once

#include "platform/Surface.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>

struct TransitionFrame {
    Surface& scratch; // where the frame is drawn: the back buffer itself, or a surface apart
    const Surface& picture;
    int16_t width, height, step, delayMs;
    Rect full;                        // (0, 0, width, height)
    std::unique_ptr<Surface> oldCopy; // the old screen, for the effects that keep it
    std::unique_ptr<Surface> mirror;  // the new picture mirrored left to right
    // Run once after the first frame is presented (see RunTransition), then emptied.
    std::function<void()> whileFirstFrameShows;
    // What of the scratch surface changed since the last frame was presented
    // (left == right: nothing); only that goes to the back buffer, which holds
    // the rest already.
    Rect changed{0, 0, 0, 0};
};

// The area r of the scratch surface is written this frame (it may reach past
// the edges).
inline void Changed(TransitionFrame& f, const Rect& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    f.changed = f.changed.left >= f.changed.right ? r : Union(f.changed, r);
}

// A counted loop "for v = a to b step c": the bound is included when it is
// reached, in either direction.
inline bool WithinBound(int32_t v, int32_t bound, int32_t stepBy) {
    return stepBy > 0 ? v <= bound : v >= bound;
}

// Rectangle [x0, x1) x [y0, y1) of the new picture into the scratch surface
// at its own place. A copy that misses is simply not made.
inline void CopyIn(TransitionFrame& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   uint32_t flags = DDBLTFAST_WAIT) {
    f.scratch.BltFast(x0, y0, f.picture, Rect{x0, y0, x1, y1}, flags);
    Changed(f, Rect{x0, y0, x1, y1});
}

// Every write of an effect to the scratch surface is noted with Changed;
// these note the whole area.
inline void ChangedWhole(TransitionFrame& f) {
    Changed(f, f.full);
}

// Scratch surface to the back buffer, present, then the frame's delay.
void PresentTransitionFrame(TransitionFrame& f);

// Keeps the old screen (the scratch surface as it stands) in f.oldCopy.
void MakeOldCopy(TransitionFrame& f);

// Effects 1-12: strip wipes and blinds.
void WipeDown(TransitionFrame& f);
void WipeUp(TransitionFrame& f);
void WipeRight(TransitionFrame& f);
void WipeLeft(TransitionFrame& f);
void BlindsDown(TransitionFrame& f);
void BlindsUp(TransitionFrame& f);
void SplitHorizontal(TransitionFrame& f);
void CloseVertical(TransitionFrame& f);
void BoxOut(TransitionFrame& f);
void BoxIn(TransitionFrame& f);
void SplitVertical(TransitionFrame& f);
void CloseHorizontal(TransitionFrame& f);

// Effects 13-23: blocks, zooms, squeezes, folds and pushes.
void RandomBlocks(TransitionFrame& f);
void ShrinkOld(TransitionFrame& f);
void GrowNew(TransitionFrame& f);
void SqueezeBands(TransitionFrame& f);
void Checkerboard(TransitionFrame& f);
void CardFlip(TransitionFrame& f);
void SpiralIn(TransitionFrame& f);
void PushLeft(TransitionFrame& f);
void PushRight(TransitionFrame& f);
void PushDown(TransitionFrame& f);
void PushUp(TransitionFrame& f);

// The effects by number: effect n is TransitionEffects[n - 1]. After an
// effect's frames the closing step puts the whole new picture up, unless the
// effect leaves it up itself.
struct TransitionEffect {
    void (*run)(TransitionFrame& f);
    bool closingStep;
};
inline constexpr TransitionEffect TransitionEffects[] = {
    {WipeDown, true},        // 1
    {WipeUp, true},          // 2
    {WipeRight, true},       // 3
    {WipeLeft, true},        // 4
    {BlindsDown, false},     // 5
    {BlindsUp, true},        // 6
    {SplitHorizontal, true}, // 7
    {CloseVertical, true},   // 8
    {BoxOut, true},          // 9
    {BoxIn, true},           // 10
    {SplitVertical, true},   // 11
    {CloseHorizontal, true}, // 12
    {RandomBlocks, true},    // 13
    {ShrinkOld, true},       // 14
    {GrowNew, true},         // 15
    {SqueezeBands, true},    // 16
    {Checkerboard, true},    // 17
    {CardFlip, true},        // 18
    {SpiralIn, true},        // 19
    {PushLeft, true},        // 20
    {PushRight, true},       // 21
    {PushDown, true},        // 22
    {PushUp, true},          // 23
};
inline constexpr int32_t TransitionEffectCount = int32_t(std::size(TransitionEffects));
