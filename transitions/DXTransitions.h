// Full-screen transitions: the screen changes to a new picture through one of
// the animated effects (TransitionFrame.h), built frame by frame in a scratch
// surface.
#pragma once

#include "platform/Surface.h"

#include <cstdint>
#include <functional>
#include <memory>

// Replaces what the back buffer shows, in the area width x height from its
// top-left corner, by `picture` through effect 1 to TransitionEffectCount;
// any other number is a cut. Blocks until the change is on screen; a display
// failure ends the program.
// `keptScratch`, when given, keeps the surface the frames are built in from
// one transition to the next: made by the first, used again by those of its
// size, let go by the caller. `whileFirstFrameShows`, when given, runs once
// right after the first frame is presented, within that frame's delay (the
// next frame comes when both are over); what it throws ends the transition
// and goes on to the caller as it is.
void RunTransition(int32_t effect, const Surface& picture, int16_t width, int16_t height,
                   int16_t step, int16_t delayMs, std::unique_ptr<Surface>* keptScratch = nullptr,
                   const std::function<void()>& whileFirstFrameShows = {});

// Whether each frame goes to the back buffer whole instead of only what
// changed since the last (off by default). Either way the frames are the same.
void CopyTransitionFramesWhole(bool on);
