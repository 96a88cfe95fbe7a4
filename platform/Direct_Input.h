// Keyboard, mouse and game controller: a scan-code state table, relative
// mouse counts, the pad's buttons and stick; what the keys and the pad do in
// play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The pad's record (platform/host/pad.h), named here only: what reads keys
// does not rebuild with it.
namespace host {
enum PadButton : uint8_t;
struct PadState;
} // namespace host

extern uint8_t keyState[256];
extern int32_t mouseDeltaX;
extern int32_t mouseDeltaY;
extern uint8_t mouseButtons[4];
// The pad as the last PollPad read it (nothing down when none is attached).
extern host::PadState padState;

// DirectInput scan codes used by the game.
namespace Scan {
constexpr int Esc = 1, Minus = 12, Equals = 13, Backspace = 14, P = 25, Enter = 28, LCtrl = 29,
              A = 30, D = 32, LShift = 42, N = 49, M = 50, RShift = 54, Space = 57,
              KeypadMinus = 74, KeypadPlus = 78, RCtrl = 157, Pause = 197, Up = 200, Left = 203,
              Right = 205, Down = 208;
} // namespace Scan

bool InitDirectInput();
void CloseDirectInput();
void PollKeyboard();
bool KeyDown(int32_t scanCode);
bool PollMouse();
// Name entry's typing. ReadTypedKey polls the keyboard and returns the next
// character typed ("" when none): every press gives its character once, in
// the order pressed, however quickly presses follow each other; a key held
// down types again after 500 ms, then every 100 ms. Letters are capitals when
// a Shift key was down as they were pressed; Enter, Esc and Backspace give
// "\r", "\x1b" and "\b". ForgetTypedKeys drops the presses made before typing
// begins.
std::string ReadTypedKey();
void ForgetTypedKeys();
// Name entry's typing begins (the presses made before it forgotten, the
// pad's too) and ends: while it lasts the keys and the pad's buttons are the
// typist's, not hot keys.
void StartTyping();
void StopTyping();
extern bool typing;

// ---- the game controller ----
void PollPad();
// True when the button was down, or pressed, at the last PollPad.
bool PadDown(host::PadButton button);
// Name entry's pad: the next button pressed (in order), -1 when none; up or
// down held goes on stepping after 400 ms, every 120 ms.
int ReadPadPress();

// ---- play ----
// Any of `keys` (scan codes) down at the last keyboard poll.
bool AnyKeyDown(const std::vector<uint8_t>& keys);
// One frame's slide of the ship from the keys and the pad, -8 to 8 pixels:
// 8 while a move key or the d-pad is held, the stick in proportion beyond
// its dead zone. From the last keyboard and pad polls.
int32_t SteerStep();
// A fire key, or the pad's A, right shoulder or right trigger, is down.
bool FireHeld();
// After a pause: a left button held through it counts as up until a read
// has seen it up, so the click that resumed does not also fire.
void IgnoreHeldButton();
// Presses and taps made while the game was held are not played after it:
// the keyboard's and the pad's latches are emptied (what is held stays held).
void ForgetLatchedInput();
// The next keyboard poll reports the key down, as it would a press latched
// between two polls (a pause left with Esc hands the Esc on to the game).
void LatchKeyPress(int32_t scanCode);
// The devices' acquire and unacquire, used directly by the title screen and
// the high-score table.
void AcquireKeyboard();
void UnacquireKeyboard();
void AcquireMouse();
void UnacquireMouse();
