// The SDL host's keyboard and mouse: SDL's events read into the input latch
// (keys by their DirectInput scan codes, presses and clicks in order), the
// mouse captured in relative mode while the game holds it.
#include "platform/host/host.h"
#include "platform/host/sdl/picture.h"
#include "platform/host/sdl/sdl.h"

namespace sdl_host {

host::InputLatch input;
bool mouseWanted = false;

namespace {

bool mouseCaptured = false; // relative mode actually on
// When the window last got the focus: the click that gave it is not one.
uint32_t focusGainedAt = 0;
constexpr uint32_t FocusClickMs = 150;

// DirectInput scan code of each SDL scan code (0: none); positional, as on a
// US keyboard.
uint8_t ScanCodeOf(SDL_Scancode sc) {
    static uint8_t table[SDL_NUM_SCANCODES];
    static bool built = false;
    if (!built) {
        built = true;
        const struct {
            SDL_Scancode sdl;
            uint8_t di;
        } pairs[] = {
            {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_MINUS, 12},
            {SDL_SCANCODE_EQUALS, 13},       {SDL_SCANCODE_BACKSPACE, 14},
            {SDL_SCANCODE_TAB, 15},          {SDL_SCANCODE_LEFTBRACKET, 26},
            {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28},
            {SDL_SCANCODE_LCTRL, 29},        {SDL_SCANCODE_SEMICOLON, 39},
            {SDL_SCANCODE_APOSTROPHE, 40},   {SDL_SCANCODE_GRAVE, 41},
            {SDL_SCANCODE_LSHIFT, 42},       {SDL_SCANCODE_BACKSLASH, 43},
            {SDL_SCANCODE_COMMA, 51},        {SDL_SCANCODE_PERIOD, 52},
            {SDL_SCANCODE_SLASH, 53},        {SDL_SCANCODE_RSHIFT, 54},
            {SDL_SCANCODE_KP_MULTIPLY, 55},  {SDL_SCANCODE_LALT, 56},
            {SDL_SCANCODE_SPACE, 57},        {SDL_SCANCODE_CAPSLOCK, 58},
            {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
            {SDL_SCANCODE_KP_7, 71},         {SDL_SCANCODE_KP_8, 72},
            {SDL_SCANCODE_KP_9, 73},         {SDL_SCANCODE_KP_MINUS, 74},
            {SDL_SCANCODE_KP_4, 75},         {SDL_SCANCODE_KP_5, 76},
            {SDL_SCANCODE_KP_6, 77},         {SDL_SCANCODE_KP_PLUS, 78},
            {SDL_SCANCODE_KP_1, 79},         {SDL_SCANCODE_KP_2, 80},
            {SDL_SCANCODE_KP_3, 81},         {SDL_SCANCODE_KP_0, 82},
            {SDL_SCANCODE_KP_PERIOD, 83},    {SDL_SCANCODE_F11, 87},
            {SDL_SCANCODE_F12, 88},          {SDL_SCANCODE_KP_ENTER, 156},
            {SDL_SCANCODE_RCTRL, 157},       {SDL_SCANCODE_KP_DIVIDE, 181},
            {SDL_SCANCODE_RALT, 184},        {SDL_SCANCODE_PAUSE, 197},
            {SDL_SCANCODE_HOME, 199},        {SDL_SCANCODE_UP, 200},
            {SDL_SCANCODE_PAGEUP, 201},      {SDL_SCANCODE_LEFT, 203},
            {SDL_SCANCODE_RIGHT, 205},       {SDL_SCANCODE_END, 207},
            {SDL_SCANCODE_DOWN, 208},        {SDL_SCANCODE_PAGEDOWN, 209},
            {SDL_SCANCODE_INSERT, 210},      {SDL_SCANCODE_DELETE, 211},
        };
        for (const auto& p : pairs)
            table[p.sdl] = p.di;
        // Digits 1..9, 0 are 2..11.
        for (int i = 0; i < 10; ++i)
            table[SDL_SCANCODE_1 + i] = uint8_t(2 + i);
        // Letters by keyboard row.
        const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        const uint8_t rowStart[] = {16, 30, 44};
        for (int r = 0; r < 3; ++r)
            for (int i = 0; rows[r][i]; ++i)
                table[SDL_SCANCODE_A + (rows[r][i] - 'a')] = uint8_t(rowStart[r] + i);
        for (int i = 0; i < 10; ++i)
            table[SDL_SCANCODE_F1 + i] = uint8_t(59 + i);
    }
    return sc >= 0 && sc < SDL_NUM_SCANCODES ? table[sc] : 0;
}

int ButtonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

bool IsAltEnter(const SDL_KeyboardEvent& key) {
    return (key.keysym.scancode == SDL_SCANCODE_RETURN ||
            key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.keysym.mod & KMOD_ALT) != 0;
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        closePending = true;
        break;
    case SDL_WINDOWEVENT:
        // Shown, uncovered, moved or resized: the whole picture goes to the display again.
        showAll = true;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closePending = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            hasFocus = true;
            focusGainedAt = e.window.timestamp;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // The mouse is given back to the desktop; the next failing read takes it again.
            hasFocus = false;
            ReleaseMouse();
            input.ReleaseKeys();
        }
        break;
    case SDL_KEYDOWN:
        // Alt+Enter belongs to the window; the game never sees that Enter.
        if (IsAltEnter(e.key)) {
            if (!e.key.repeat) ToggleFullScreen();
            break;
        }
        if (uint8_t code = ScanCodeOf(e.key.keysym.scancode)) input.KeyDown(code);
        break;
    case SDL_KEYUP:
        if (uint8_t code = ScanCodeOf(e.key.keysym.scancode)) input.KeyUp(code);
        break;
    case SDL_MOUSEMOTION:
        if (mouseWanted) input.Move(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // A click on the window counts whether the game holds the mouse or not
        // (it is let go while paused), unless it is what gave the window the focus.
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && hasFocus &&
            e.button.timestamp - focusGainedAt >= FocusClickMs)
            input.Click();
        if (int b = ButtonIndex(e.button.button); b >= 0 && mouseWanted) {
            input.Button(b, e.type == SDL_MOUSEBUTTONDOWN);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        HandlePadEvent(e);
        break;
    default:
        break;
    }
}

// The event queue is read at most every `interval` ms: each
// read asks the X connection (a system call or two), and the paced loops turn
// about a thousand times a second: reading it on every turn cost more than the
// game's drawing.
uint32_t lastPump = 0;
bool pumped = false;

} // namespace

void ReleaseMouse() {
    if (mouseCaptured) SDL_SetRelativeMouseMode(SDL_FALSE);
    mouseCaptured = false;
    mouseWanted = false;
    input.ForgetMouse();
}

void CountAsPumped() {
    lastPump = SDL_GetTicks();
    pumped = true;
}

void PumpAll(uint32_t interval) {
    if (!videoReady) return;
    const uint32_t now = SDL_GetTicks();
    if (pumped && now - lastPump < interval) return;
    lastPump = now;
    pumped = true;
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        HandleEvent(e);
    if (hungUp) {
        hungUp = 0;
        closePending = true;
    }
}

} // namespace sdl_host

using namespace sdl_host;

// ===========================================================================
namespace host {

void ReadKeyboard(uint8_t keys[256]) {
    PumpAll(InputPump);
    input.ReadKeys(keys);
}

bool NextKeyPress(uint16_t& press) {
    PumpAll(InputPump);
    return input.TakePress(press);
}

bool NextClick() {
    PumpAll(InputPump);
    return input.TakeClick();
}

bool ReadMouse(int32_t& dx, int32_t& dy, uint8_t buttons[4]) {
    PumpAll(InputPump);
    return input.ReadMouse(mouseWanted && WindowActive(), dx, dy, buttons);
}

bool AcquireMouse() {
    if (!WindowActive()) return false;
    if (!mouseCaptured) {
        // Without relative mode (some X servers) motion still arrives, only uncaptured.
        mouseCaptured = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        SDL_GetRelativeMouseState(nullptr, nullptr); // forget motion from before
    }
    if (!mouseWanted) {
        // Motion and presses from before are forgotten, but a button that is
        // still down stays down: whoever waits for its release keeps waiting.
        input.ForgetMouse();
        const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
        const Uint32 masks[4] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK,
                                 SDL_BUTTON_X1MASK};
        for (int i = 0; i < 4; ++i)
            input.buttonsHeld[i] = (held & masks[i]) != 0;
    }
    mouseWanted = true;
    return true;
}

void UnacquireMouse() {
    ReleaseMouse();
}

} // namespace host
