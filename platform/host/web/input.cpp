// The web host's keyboard, mouse, touch and pads: the page's events (web/pre.js)
// into the input latch, the pointer locked to the picture while the game
// holds the mouse, the pads polled through the browser's standard mapping.
#include "platform/host/host.h"
#include "platform/host/web/web.h"

#include <emscripten.h>

#include <algorithm>

// ---- the page's side (web/pre.js) ----
// clang-format off
EM_JS(int, zv_js_window_active, (), { return Module.zv.windowActive() ? 1 : 0; });
EM_JS(void, zv_js_release_pointer, (), { Module.zv.releasePointer(); });
EM_JS(void, zv_js_poll_pads, (), { Module.zv.pollPads(); });
// clang-format on

namespace web_host {

host::InputLatch input;
bool mouseWanted = false;
bool scriptedActive = true;

namespace {

bool pointerLocked = false; // the page holds the pointer
// The browser took the pointer back while the game held it (not by an Esc
// the page saw): the page counts as away until the next frame has been
// shown, so that the game pauses as for a lost focus.
bool pointerTaken = false;
int32_t pointerTakenAt = 0; // frameCount then
// Esc pressed while the game is paused: the pause ends, and the game finds
// Esc pressed as it goes on, so that Esc abandons a paused game too (where
// the browser keeps the first Esc to give the pointer back, that Esc pauses).
bool escapeAfterPause = false;
double focusGainedAt = 0; // when the page last got the focus
// A click that gives the page the focus is no click of the game's.
constexpr double FocusClickMs = 150;
// The right trigger is a button with some play between pressed and let go.
constexpr int32_t TriggerOn = 10923, TriggerOff = 5461;
int padsAttached = 0;
uint16_t padButtonsDown = 0; // as last polled

} // namespace

bool WindowHasFocus() {
    return windowOpen && (scripted ? scriptedActive : zv_js_window_active() != 0);
}

bool PointerJustTaken() {
    if (pointerTaken && frameCount > pointerTakenAt + 1) pointerTaken = false;
    return pointerTaken;
}

// The pause has let go of what was pressed in it by now: Esc is kept.
void PauseEnded() {
    if (!escapeAfterPause) return;
    escapeAfterPause = false;
    const bool stillDown = input.keysHeld[1];
    input.KeyDown(1);
    if (!stillDown) input.KeyUp(1);
}

// A scripted page keeps what the mouse did while it was let go, as the
// headless host does.
void ReleaseMouse() {
    mouseWanted = false;
    pointerTaken = false;
    if (scripted) return;
    if (pointerLocked) zv_js_release_pointer();
    input.ForgetMouse();
}

void LeftButtonPressed() {
    if (!input.buttonsHeld[0] && WindowHasFocus() &&
        (scripted || Now() - focusGainedAt >= FocusClickMs))
        input.Click();
}

void KeyChanged(int code, bool down) {
    if (code <= 0 || code > 255) return;
    if (down)
        input.KeyDown(uint8_t(code));
    else
        input.KeyUp(uint8_t(code));
}

} // namespace web_host

using namespace web_host;

// ===========================================================================
// Called by the page (web/pre.js).
extern "C" {

EMSCRIPTEN_KEEPALIVE void zv_web_key(int code, int down) {
    if (code <= 0 || code > 255) return;
    if (!scripted && down && code == 1 && gameClock.held && !input.keysHeld[1] &&
        !escapeAfterPause) {
        escapeAfterPause = true;
        input.Click();
    }
    KeyChanged(code, down != 0);
}

EMSCRIPTEN_KEEPALIVE void zv_web_motion(int dx, int dy) {
    if (mouseWanted && pointerLocked) input.Move(dx, dy);
}

// A click on the picture counts whether the game holds the mouse or not (it
// is let go while paused); the buttons only while it does.
EMSCRIPTEN_KEEPALIVE void zv_web_button(int index, int down) {
    if (index < 0 || index >= 4) return;
    if (index == 0 && down) LeftButtonPressed();
    if (mouseWanted) input.Button(index, down != 0);
}

// The page lost or won the focus: keys held are let go, and the browser takes
// the pointer back by itself.
EMSCRIPTEN_KEEPALIVE void zv_web_focus(int on) {
    if (scripted) return;
    if (on) {
        focusGainedAt = Now();
        return;
    }
    input.ReleaseKeys();
    mouseWanted = false;
    input.ForgetMouse();
}

// The pointer was locked, or let go; `taken` when the browser took it back
// by itself (web/pre.js).
EMSCRIPTEN_KEEPALIVE void zv_web_pointer(int locked, int taken) {
    pointerLocked = locked != 0;
    if (pointerLocked) {
        pointerTaken = false;
        return;
    }
    input.ForgetMouse();
    if (taken && mouseWanted) {
        pointerTaken = true;
        pointerTakenAt = frameCount;
    }
}

// The pads as polled: how many are attached, the buttons down on any of them
// (bit 1 << PadButton, the right trigger aside), the left stick, the right
// trigger (0..32767).
EMSCRIPTEN_KEEPALIVE void zv_web_pads(int count, int buttons, int leftX, int trigger) {
    if (count < padsAttached) {
        // The last one gone lets go of everything; another still in hand keeps it.
        if (count == 0) {
            input.PadGone();
            padButtonsDown = 0;
        } else {
            input.padsUnplugged += uint32_t(padsAttached - count);
        }
    }
    padsAttached = count;
    if (count == 0) return;
    input.padAttached = true;
    input.padLeftX = int16_t(std::clamp(leftX, -32768, 32767));
    uint16_t down = uint16_t(buttons) & uint16_t(~(1u << host::PadRightTrigger));
    const bool triggerHeld = (padButtonsDown >> host::PadRightTrigger) & 1;
    if (trigger >= TriggerOn || (triggerHeld && trigger >= TriggerOff))
        down |= uint16_t(1u << host::PadRightTrigger);
    for (int b = 0; b < host::PadButtonCount; ++b) {
        const uint16_t bit = uint16_t(1u << b);
        if ((down & bit) && !(padButtonsDown & bit)) input.PadDown(host::PadButton(b));
        if (!(down & bit) && (padButtonsDown & bit)) input.PadUp(host::PadButton(b));
    }
    padButtonsDown = down;
}

// ---- touch (web/pre.js) ----
// A finger's drag, in whole pixels of the picture: the mouse's motion,
// with no pointer to lock.
EMSCRIPTEN_KEEPALIVE void zv_web_touch_motion(int dx, int dy) {
    if (mouseWanted) input.Move(dx, dy);
}

// A swipe or a tap while a name is typed, or the page's pause button: one
// press of the pad's BUTTON, whether or not a pad is attached.
EMSCRIPTEN_KEEPALIVE void zv_web_touch_pad(int button) {
    if (button < 0 || button >= host::PadButtonCount) return;
    input.PadDown(host::PadButton(button));
    input.PadUp(host::PadButton(button));
}

} // extern "C"

// ===========================================================================
namespace host {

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
    return input.ReadMouse(mouseWanted && WindowHasFocus(), dx, dy, buttons);
}

bool AcquireMouse() {
    // The pointer itself is locked by a click on the picture: browsers lock
    // it only for the player's own gesture.
    if (!WindowHasFocus()) return false;
    if (!mouseWanted && !scripted) input.ForgetMouse();
    mouseWanted = true;
    return true;
}

void UnacquireMouse() {
    ReleaseMouse();
}

bool ReadPad(PadState& pad) {
    if (!scripted) zv_js_poll_pads();
    input.ReadPad(pad);
    return pad.attached;
}

bool NextPadPress(PadButton& button) {
    if (!scripted) zv_js_poll_pads();
    return input.TakePadPress(button);
}

uint32_t PadsUnplugged() {
    return input.padsUnplugged;
}

} // namespace host
