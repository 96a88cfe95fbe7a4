// Keyboard and mouse: a scan-code state table and relative mouse counts.
#pragma once

#include <cstdint>
#include <string>

extern uint8_t keyState[256];
extern int32_t mouseDeltaX;
extern int32_t mouseDeltaY;
extern uint8_t mouseButtons[4];

// DirectInput scan codes used by the game.
namespace Scan {
constexpr int Esc = 1, Backspace = 14, Enter = 28, LShift = 42, RShift = 54, Space = 57;
}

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
// The devices' acquire and unacquire, used directly by the title screen and
// the high-score table.
void AcquireKeyboard();
void UnacquireKeyboard();
void AcquireMouse();
void UnacquireMouse();
