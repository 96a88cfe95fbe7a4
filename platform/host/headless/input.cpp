// The headless host's input: the keyboard, the mouse and the pad as the
// script's steps, the built-in player and the tests give them, latched
// between the game's reads as a window's would be; the window's focus and
// its close requests.
#include "platform/host/headless/input.h"
#include "platform/host/headless/state.h"
#include "platform/host/host.h"

namespace headless::state {

namespace {
bool mouseAvailable = true;
bool mouseAcquired = false;
bool windowActive = true;
bool changedSinceIdle = true;
} // namespace

host::InputLatch input;
bool closePending = false;

void ResetInput() {
    input.Clear();
    mouseAvailable = true;
    mouseAcquired = false;
    windowActive = true;
    closePending = false;
    changedSinceIdle = true;
}

bool InputSettled() {
    if (changedSinceIdle || input.keysChanged || closePending) return false;
    if (input.mouseDx != 0 || input.mouseDy != 0 || input.padLatched != 0) return false;
    if (input.pressCount != 0 || input.clickCount != 0 || input.padPressCount != 0) return false;
    for (uint8_t latched : input.buttonsLatched)
        if (latched) return false;
    return true;
}

void InputChanged() {
    changedSinceIdle = true;
}

void InputIdled() {
    changedSinceIdle = false;
}

} // namespace headless::state

using namespace headless::state;

// ===========================================================================
namespace host {

bool CloseRequested() {
    // A close request is one message: it is reported once.
    bool was = closePending;
    closePending = false;
    return was;
}

bool WindowActive() {
    return windowActive;
}

void ReadKeyboard(uint8_t keys[256]) {
    input.ReadKeys(keys);
}

bool NextKeyPress(uint16_t& press) {
    return input.TakePress(press);
}

bool NextClick() {
    return input.TakeClick();
}

bool ReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]) {
    return input.ReadMouse(mouseAvailable && mouseAcquired, dx, dy, buttons);
}

bool AcquireMouse() {
    if (!mouseAvailable || !windowActive) return false;
    mouseAcquired = true;
    return true;
}

void UnacquireMouse() {
    mouseAcquired = false;
}

bool ReadPad(PadState& pad) {
    input.ReadPad(pad);
    return pad.attached;
}

bool NextPadPress(PadButton& button) {
    return input.TakePadPress(button);
}

uint32_t PadsUnplugged() {
    return input.padsUnplugged;
}

} // namespace host

// ===========================================================================
namespace headless {

void KeyDown(int scanCode) {
    InputChanged();
    input.KeyDown(uint8_t(scanCode & 255));
}

void KeyUp(int scanCode) {
    InputChanged();
    input.KeyUp(uint8_t(scanCode & 255));
}

void MouseMove(int32_t dx) {
    InputChanged();
    // Motion while the mouse is not the game's goes to the desktop.
    if (mouseAcquired) input.Move(dx, 0);
}

void MouseButton(int button, bool down) {
    InputChanged();
    if (button < 0 || button > 3) return;
    // A press of the left button on the window is a click, acquired or not.
    if (button == 0 && down && !input.buttonsHeld[0] && windowActive) input.Click();
    input.Button(button, down);
}

void PadAttached(bool on) {
    InputChanged();
    if (on) {
        input.padAttached = true;
    } else if (input.padAttached) {
        input.PadGone();
    }
}

void PadButton(int button, bool down) {
    InputChanged();
    if (button < 0 || button >= host::PadButtonCount || !input.padAttached) return;
    if (down)
        input.PadDown(host::PadButton(button));
    else
        input.PadUp(host::PadButton(button));
}

void PadStick(int16_t leftX) {
    InputChanged();
    if (input.padAttached) input.padLeftX = leftX;
}

void RequestClose() {
    InputChanged();
    closePending = true;
}

void SetMouseAvailable(bool on) {
    InputChanged();
    mouseAvailable = on;
    if (!on) mouseAcquired = false;
}

void SetWindowActive(bool on) {
    InputChanged();
    windowActive = on;
    if (!on) mouseAcquired = false;
}

bool MouseAcquired() {
    return mouseAcquired;
}

} // namespace headless
