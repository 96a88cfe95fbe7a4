// Full-screen transitions: the screen changes to a new picture through one of
// the animated effects (TransitionFrame.h), built frame by frame in a scratch
// surface.
#pragma once

#include "platform/Surface.h"

#include <cstdint>
#include <functional>

// Replaces what the back buffer shows, in the area width x height from its
// top-left corner, by `picture` through effect 1 to TransitionEffectCount;
// any other number is a cut. Blocks until the change is on screen; a display
// failure ends the program.
// `whileFirstFrameShows`, when given, runs once right after the first frame
// is presented, within that frame's delay (the next frame comes when both are
// over); what it throws ends the transition and goes on to the caller as it is.
void RunTransition(int32_t effect, const Surface& picture, int16_t width, int16_t height,
                   int16_t step, int16_t delayMs,
                   const std::function<void()>& whileFirstFrameShows = {});

// Whether every transition builds its frames in a scratch surface of its own
// and copies each whole onto the back buffer (off by default: one over the
// whole back buffer draws in it, one over less copies only what changed).
// Either way the frames are the same.
void BuildTransitionFramesApart(bool on);
