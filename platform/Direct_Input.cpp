// Keyboard and mouse: the scan-code state table, relative mouse counts and the
// typed characters of name entry. Game controllers are not opened: nothing
// reads them.
#include "platform/Direct_Input.h"

#include "platform/host/host.h"

#include <cctype>
#include <cstring>

uint8_t keyState[256];
int32_t mouseDeltaX = 0;
int32_t mouseDeltaY = 0;
uint8_t mouseButtons[4];

namespace {
bool keyboardAcquired = false;

bool Held(int scanCode) {
    return keyState[scanCode] != 0;
}
} // namespace

bool InitDirectInput() {
    // Every step is tried; a device that cannot be had stays absent.
    AcquireKeyboard();
    AcquireMouse();
    return true;
}

void CloseDirectInput() {
    UnacquireMouse();
    UnacquireKeyboard();
}

void PollKeyboard() {
    // An unacquired keyboard cannot be read: the table keeps the last state.
    if (keyboardAcquired) host::ReadKeyboard(keyState);
}

bool KeyDown(int32_t scanCode) {
    return keyState[scanCode & 255] != 0;
}

bool PollMouse() {
    if (host::ReadMouse(mouseDeltaX, mouseDeltaY, mouseButtons)) return true;
    // Typically the window lost the foreground; take the mouse back once it is ours again.
    if (host::WindowActive()) host::AcquireMouse();
    // Callers add mouseDeltaX to the ship every pass: a failed read moves nothing.
    mouseDeltaX = 0;
    mouseDeltaY = 0;
    std::memset(mouseButtons, 0, sizeof mouseButtons);
    return false;
}

namespace {

// The character a key types: letters (capitals with Shift), the digits of
// the top row and the keypad, space, and the control characters of Enter,
// Esc and Backspace; "" for every other key.
std::string CharOf(int scanCode, bool shifted) {
    static const char letterRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int rowStart[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r) {
        const int i = scanCode - rowStart[r];
        if (i >= 0 && i < int(sizeof letterRows[r]) && letterRows[r][i] != '\0') {
            const char c = letterRows[r][i];
            return std::string(1, shifted ? char(std::toupper(static_cast<unsigned char>(c))) : c);
        }
    }
    static const struct {
        int topRow, keypad;
        char ch;
    } digits[] = {
        {2, 79, '1'}, {3, 80, '2'}, {4, 81, '3'}, {5, 75, '4'},  {6, 76, '5'},
        {7, 77, '6'}, {8, 71, '7'}, {9, 72, '8'}, {10, 73, '9'}, {11, 82, '0'},
    };
    for (const auto& d : digits)
        if (scanCode == d.topRow || scanCode == d.keypad) return std::string(1, d.ch);
    switch (scanCode) {
    case Scan::Space:
        return " ";
    case Scan::Enter:
        return "\r";
    case Scan::Esc:
        return "\x1b";
    case Scan::Backspace:
        return "\b";
    default:
        return "";
    }
}

// The key typed last, while it is held: it types again once its wait is over.
constexpr uint32_t RepeatDelayMs = 500;
constexpr uint32_t RepeatPeriodMs = 100;
int repeatKey = 0;
bool repeatShifted = false;
uint32_t repeatAt = 0;

} // namespace

void ForgetTypedKeys() {
    uint16_t press;
    while (host::NextKeyPress(press)) {
    }
    repeatKey = 0;
}

std::string ReadTypedKey() {
    PollKeyboard();
    const uint32_t now = host::Milliseconds();
    uint16_t press;
    while (host::NextKeyPress(press)) {
        const int code = press & 0xFF;
        const bool shifted = (press & 0x100) != 0;
        std::string ch = CharOf(code, shifted);
        if (ch.empty()) continue; // Shift and the keys that type nothing
        repeatKey = code;
        repeatShifted = shifted;
        repeatAt = now + RepeatDelayMs;
        return ch;
    }
    if (repeatKey == 0) return "";
    if (!Held(repeatKey)) {
        repeatKey = 0;
        return "";
    }
    if (int32_t(now - repeatAt) < 0) return "";
    repeatAt += RepeatPeriodMs;
    // A reader that fell behind repeats once, not in a burst.
    if (int32_t(now - repeatAt) >= 0) repeatAt = now + RepeatPeriodMs;
    return CharOf(repeatKey, repeatShifted);
}

void AcquireKeyboard() {
    keyboardAcquired = true;
}
void UnacquireKeyboard() {
    keyboardAcquired = false;
}
void AcquireMouse() {
    host::AcquireMouse();
}
void UnacquireMouse() {
    host::UnacquireMouse();
}
