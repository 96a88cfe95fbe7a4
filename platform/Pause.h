// Pausing, and the keys that work in every scene: after each presented frame
// the platform takes the presses made since the last one. The pause keys, the
// pad's Start, the window losing the focus and a pad unplugged hold the game
// where it stands (its clock, its sounds, its last frame with "PAUSED" over
// it) until a pause key, Start or a click; M mutes, - and = step the volume,
// N switches the music off and on, each with a readout over the picture for
// a second.
#pragma once

#include "platform/Surface.h"

#include <cstdint>

// Frames presented so far: a frame's worth of a held key's slide is one of these.
extern uint32_t framesShown;
// True while the game is held.
extern bool gamePaused;

// Whether the scene running now may be paused: on while a game runs its own
// clock (the scenes of play say so as they read the player's input), off at
// the title, the name entry and the high-score table.
void AllowPause(bool allowed);
// The sprite of the game's font sheet (16 x 16 cells: the letters on the top
// row, the digits below), which "PAUSED" and the readouts are drawn in.
void SetMessageFont(int32_t spriteId);

// What is shown over the game's picture (the volume readout, and in a replay
// its mark) is drawn into `frame` itself for as long as it is shown, what lay
// under it kept aside: RemoveOverlay puts that back, so that the frame is
// again only the game's. No copy of the whole frame is made. False when
// nothing is drawn over it.
bool DrawOverlay(Surface& frame);
void RemoveOverlay(Surface& frame);
// What the pause carries from one frame to the next: the window's focus as
// last seen, whether it ever had it, and the pads unplugged as last counted.
// A replay keeps it as its game begins and puts it back to play it again.
struct PauseWatch {
    bool wasActive = false;
    bool everActive = false;
    uint32_t unplugsSeen = 0;
};
PauseWatch WatchedForPause();
void WatchForPause(const PauseWatch& watch);
// PresentFrame's last step: the hot keys, and the pause when one is asked for
// where one is allowed (it returns when the game goes on).
void AfterPresent();
