// Keyboard and mouse: the scan-code state table, relative mouse counts and the
// typed character of name entry. Game controllers are not opened: nothing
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

std::string ReadKeyChar() {
    PollKeyboard();
    std::string result;
    // Tested in this order; every key that is down replaces the result, so the
    // last one tested wins.
    static const struct {
        int scanCode;
        char ch;
    } letters[] = {
        {30, 'a'}, {31, 's'}, {32, 'd'}, {33, 'f'}, {34, 'g'}, {35, 'h'}, {36, 'j'},
        {37, 'k'}, {38, 'l'}, {16, 'q'}, {17, 'w'}, {18, 'e'}, {19, 'r'}, {20, 't'},
        {21, 'y'}, {22, 'u'}, {23, 'i'}, {24, 'o'}, {25, 'p'}, {44, 'z'}, {45, 'x'},
        {46, 'c'}, {47, 'v'}, {48, 'b'}, {49, 'n'}, {50, 'm'},
    };
    for (const auto& k : letters)
        if (Held(k.scanCode)) result = std::string(1, k.ch);
    if (Held(Scan::RShift) || Held(Scan::LShift))
        for (char& c : result)
            c = char(std::toupper(static_cast<unsigned char>(c)));

    static const struct {
        int first, second;
        char ch;
    } digits[] = {
        {79, 2, '1'}, {80, 3, '2'}, {81, 4, '3'}, {5, 75, '4'},  {6, 76, '5'},
        {7, 77, '6'}, {8, 71, '7'}, {9, 72, '8'}, {10, 73, '9'}, {82, 11, '0'},
    };
    for (const auto& k : digits)
        if (Held(k.first) || Held(k.second)) result = std::string(1, k.ch);

    if (Held(Scan::Space)) result = " ";
    if (Held(Scan::Enter)) result = "\r";
    if (Held(Scan::Esc)) result = "\x1b";
    if (Held(Scan::Backspace)) result = "\b";
    return result;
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
