// The headless host's input, given directly (tests, the script's steps, the
// built-in player): seen by the game's next keyboard or mouse read
// (headless.h lists the rest of its test interface).
#pragma once

#include <cstdint>

namespace headless {

void KeyDown(int scanCode);
void KeyUp(int scanCode);
void MouseMove(int32_t dx); // dropped while the mouse is not acquired
void MouseButton(int button, bool down);
// A game controller plugged in or out (unplugging lets go of everything on
// it), its buttons (host::PadButton) and its left stick.
void PadAttached(bool on);
void PadButton(int button, bool down);
void PadStick(int16_t leftX);
void RequestClose();
// Whether the main window has the focus (default true). Losing it unacquires
// the mouse, as the window system does.
void SetWindowActive(bool on);
void SetMouseAvailable(bool on); // whether the mouse can be read
bool MouseAcquired();

} // namespace headless
