// Keyboard, mouse and game controller: the scan-code state table, relative
// mouse counts, the pad; the typed characters of name entry; the keys and the
// pad in play.
#include "platform/Direct_Input.h"
#include "platform/host/pad.h"

#include "platform/Settings.h"
#include "platform/replay/replay.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

uint8_t keyState[256];
int32_t mouseDeltaX = 0;
int32_t mouseDeltaY = 0;
uint8_t mouseButtons[4];
host::PadState padState;
bool typing = false;

namespace {
bool keyboardAcquired = false;
bool ignoringHeldButton = false;
int latchedKey = -1; // a press for the next poll to report, or -1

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
    if (keyboardAcquired) replay::ReadKeyboard(keyState);
    if (latchedKey >= 0) keyState[latchedKey] = 0x80;
    latchedKey = -1;
}

bool KeyDown(int32_t scanCode) {
    return keyState[scanCode & 255] != 0;
}

bool PollMouse() {
    if (replay::ReadMouse(mouseDeltaX, mouseDeltaY, mouseButtons)) {
        if (ignoringHeldButton) {
            if (mouseButtons[0] == 0) ignoringHeldButton = false;
            mouseButtons[0] = 0;
        }
        return true;
    }
    // Typically the window lost the foreground; take the mouse back once it is ours again.
    if (replay::WindowActive()) replay::AcquireMouse();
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
    while (replay::NextKeyPress(press)) {
    }
    repeatKey = 0;
}

std::string ReadTypedKey() {
    PollKeyboard();
    const uint32_t now = replay::Milliseconds();
    uint16_t press;
    while (replay::NextKeyPress(press)) {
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
    replay::AcquireMouse();
}
void UnacquireMouse() {
    replay::UnacquireMouse();
}

void StartTyping() {
    ForgetTypedKeys();
    host::PadButton b;
    while (replay::NextPadPress(b)) {
    }
    typing = true;
}

void StopTyping() {
    typing = false;
}

// ---- the game controller ----

void PollPad() {
    replay::ReadPad(padState);
}

bool PadDown(host::PadButton button) {
    return (padState.buttons & (1u << button)) != 0;
}

namespace {
constexpr uint32_t PadRepeatDelayMs = 400;
constexpr uint32_t PadRepeatPeriodMs = 120;
int padRepeat = -1; // the stepping button held, or -1
uint32_t padRepeatAt = 0;
} // namespace

int ReadPadPress() {
    PollPad();
    const uint32_t now = replay::Milliseconds();
    host::PadButton b;
    if (replay::NextPadPress(b)) {
        padRepeat = b == host::PadUp || b == host::PadDown ? int(b) : -1;
        padRepeatAt = now + PadRepeatDelayMs;
        return b;
    }
    if (padRepeat < 0) return -1;
    if (!PadDown(host::PadButton(padRepeat))) {
        padRepeat = -1;
        return -1;
    }
    if (int32_t(now - padRepeatAt) < 0) return -1;
    padRepeatAt += PadRepeatPeriodMs;
    if (int32_t(now - padRepeatAt) >= 0) padRepeatAt = now + PadRepeatPeriodMs;
    return padRepeat;
}

// ---- play ----

namespace {
constexpr int32_t SteerPixels = 8;
// The stick's travel that moves nothing (of 32767 either way): a pad at
// rest seldom reads exactly 0.
constexpr int32_t StickDeadZone = 8000;
constexpr int32_t StickFull = 32767;
} // namespace

bool AnyKeyDown(const std::vector<uint8_t>& keys) {
    return std::any_of(keys.begin(), keys.end(), [](uint8_t k) { return keyState[k] != 0; });
}

int32_t SteerStep() {
    const bool left = AnyKeyDown(settings.leftKeys) || PadDown(host::PadLeft);
    const bool right = AnyKeyDown(settings.rightKeys) || PadDown(host::PadRight);
    int32_t step = (right ? SteerPixels : 0) - (left ? SteerPixels : 0);
    const int32_t travel = std::abs(int32_t(padState.leftX));
    if (travel > StickDeadZone) {
        // Beyond the dead zone in proportion, to 8 at the stop (rounded).
        const int32_t beyond = std::min(travel, StickFull) - StickDeadZone;
        const int32_t range = StickFull - StickDeadZone;
        const int32_t pixels = (beyond * SteerPixels + range / 2) / range;
        step += padState.leftX < 0 ? -pixels : pixels;
    }
    return std::clamp(step, -SteerPixels, SteerPixels);
}

bool FireHeld() {
    return AnyKeyDown(settings.fireKeys) || PadDown(host::PadA) ||
           PadDown(host::PadRightShoulder) || PadDown(host::PadRightTrigger);
}

void IgnoreHeldButton() {
    ignoringHeldButton = true;
}

void ForgetLatchedInput() {
    uint8_t keys[256];
    replay::ReadKeyboard(keys);
    host::PadState pad;
    replay::ReadPad(pad);
}

void LatchKeyPress(int32_t scanCode) {
    latchedKey = scanCode & 255;
}
