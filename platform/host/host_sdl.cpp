// The SDL2 host: the main window and its picture, keyboard and mouse, the audio
// device and its mixer, message boxes and the clock. The only file of the game
// that includes SDL.
#include "platform/host/host.h"
#include "platform/host/host_common.h"
#include "platform/host/mixer.h"
#include "platform/host/replay.h"

#include "platform/PlatformError.h"

#include "WindowIcon.h" // generated at build time from the ship icon

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- window and its picture ----
// The game's RGB565 picture goes straight into the window's own pixels, in
// the window's format, scaled as it is converted: no renderer, no texture, no
// OpenGL context, and only the rows that changed are converted and sent.
SDL_Window* window = nullptr;
bool videoReady = false;
bool closePending = false;
// The terminal that started the game has closed (SIGHUP): a close request,
// taken with the next events, as SDL takes SIGTERM and SIGINT.
volatile sig_atomic_t hungUp = 0;
bool hasFocus = false;
// --scale: the window is this many times the game's picture, in whole pixels.
int windowScale = 1;
int pictureWidth = 0, pictureHeight = 0; // the game's picture, as the window was opened

// ---- input ----
host::InputLatch input;
bool mouseWanted = false;   // acquired by the game
bool mouseCaptured = false; // relative mode actually on
// When the window last got the focus: the click that gave it is not one.
uint32_t focusGainedAt = 0;
constexpr uint32_t FocusClickMs = 150;

// ---- game controllers ----
// Opened as they come (plugged in before or during a game); all of them
// count as one pad. Their subsystem starts with the first read of the pad.
bool padsStarted = false;
std::vector<SDL_GameController*> pads;
int16_t padStick = 0;
// The right trigger fires past a third of its travel, and lets go below a sixth.
constexpr int16_t TriggerOn = 10923, TriggerOff = 5461;

// ---- the clock: SDL's ticks, held while the game is paused ----
host::HeldClock gameClock;

// ---- audio ----
SDL_AudioDeviceID audioDevice = 0;
SDL_AudioSpec deviceSpec{};
host::Mixer mixer;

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

void ReleaseMouse() {
    if (mouseCaptured) SDL_SetRelativeMouseMode(SDL_FALSE);
    mouseCaptured = false;
    mouseWanted = false;
    input.ForgetMouse();
}

// Alt+Enter: between the window and the desktop's full screen. Presentation
// only: the game goes on pumping and pacing as its command line chose.
bool WindowIsFullScreen() {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                         SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void ToggleFullScreen() {
    if (!window) return;
    const bool toFullScreen = !WindowIsFullScreen();
    if (SDL_SetWindowFullscreen(window, toFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return;
    if (!toFullScreen) {
        // Back at the size and place it opened with, whatever the desktop did meanwhile.
        SDL_SetWindowSize(window, pictureWidth * windowScale, pictureHeight * windowScale);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_ShowCursor(toFullScreen ? SDL_DISABLE : SDL_ENABLE);
}

// ---- the picture into the window ----
// The window's pixel of each RGB565 value, made once for the window's format
// (each channel widened by repeating its top bits, so white stays white).
std::vector<uint32_t> nativeOf;
Uint32 nativeFormat = SDL_PIXELFORMAT_UNKNOWN;

void MakeNativeTable(const SDL_PixelFormat& f) {
    if (nativeFormat == f.format && !nativeOf.empty()) return;
    nativeOf.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
        nativeOf[v] = SDL_MapRGB(&f, Uint8(r5 << 3 | r5 >> 2), Uint8(g6 << 2 | g6 >> 4),
                                 Uint8(b5 << 3 | b5 >> 2));
    }
    nativeFormat = f.format;
}

// Where the picture lies in a window of w x h: whole pixels in the window
// (--scale); scaled to fit, aspect kept, in full screen or in a window too
// small for it; centred, with black bars around.
SDL_Rect PicturePlace(int w, int h, int pw, int ph, bool fullScreen) {
    const int whole = std::min(w / pw, h / ph);
    SDL_Rect r{0, 0, pw * whole, ph * whole};
    if (fullScreen || whole < 1) {
        if (int64_t(w) * ph <= int64_t(h) * pw) {
            r.w = w;
            r.h = std::max(1, int(int64_t(w) * ph / pw));
        } else {
            r.h = h;
            r.w = std::max(1, int(int64_t(h) * pw / ph));
        }
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// What the window shows, as the game drew it: a row the game has not changed
// since the last frame is neither converted nor sent to the display again (the
// title holds still for seconds at a time), and of a row that changed only
// the stretch from its first to its last changed pixel is.
std::vector<uint16_t> shownPicture;
std::vector<uint32_t> rowChanged; // per row, this frame: (first << 16) | end; 0 unchanged
bool showAll = true;              // the next frame converts and sends everything
bool shownAny = false;            // whether the window has shown a frame yet
SDL_Surface* shownSurface = nullptr;
void* shownPixels = nullptr;
SDL_Rect shownPlace{};
std::vector<int> sourceColumn;      // the picture's column under each column of the place
std::vector<SDL_Rect> changedBands; // the window's rows written this frame

// The first and last four-pixel word in which two rows of n pixels differ, as
// (first pixel << 16) | end pixel; the rows are known to differ.
uint32_t ChangedSpan(const uint16_t* a, const uint16_t* b, int n) {
    const int words = n / 4;
    auto word = [](const uint16_t* p, int i) {
        uint64_t v;
        std::memcpy(&v, p + 4 * i, 8);
        return v;
    };
    int first = 0, end = n;
    while (first < words && word(a, first) == word(b, first))
        ++first;
    first *= 4;
    if (n % 4 == 0) {
        int last = words;
        while (last > first / 4 && word(a, last - 1) == word(b, last - 1))
            --last;
        end = last * 4;
    }
    if (first >= end) first = 0, end = n; // the tail pixels only: the whole row
    return uint32_t(first) << 16 | uint32_t(end);
}

// Notes what of each row of the picture differs from what the window shows,
// and takes it over; false when nothing does.
bool NoteChangedRows(const uint16_t* pixels, int width, int height, int pitch) {
    const size_t rowBytes = size_t(width) * sizeof(uint16_t);
    if (shownPicture.size() != size_t(width) * size_t(height)) {
        shownPicture.assign(size_t(width) * size_t(height), 0);
        showAll = true;
    }
    rowChanged.assign(size_t(height), 0);
    bool any = false;
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = pixels + ptrdiff_t(y) * pitch;
        uint16_t* seen = shownPicture.data() + size_t(y) * size_t(width);
        if (!showAll && std::memcmp(seen, src, rowBytes) == 0) continue;
        const uint32_t span = showAll ? uint32_t(width) : ChangedSpan(seen, src, width);
        const int first = int(span >> 16), end = int(span & 0xFFFF);
        std::memcpy(seen + first, src + first, size_t(end - first) * sizeof(uint16_t));
        rowChanged[size_t(y)] = span;
        any = true;
    }
    return any;
}

// Converts the changed rows of the picture into the place in dst (Pixel: the
// window's pixel size, 2 or 4 bytes), nearest neighbour, a row that repeats the
// one above copied; the rows written go into changedBands. Unscaled, only the
// changed stretch of a row is converted and sent.
template <typename Pixel>
void ConvertPicture(const uint16_t* pixels, int pw, int ph, int pitch, SDL_Surface& dst,
                    const SDL_Rect& place) {
    const uint32_t* table = nativeOf.data();
    auto row = [&](int y) {
        return reinterpret_cast<Pixel*>(static_cast<uint8_t*>(dst.pixels) +
                                        ptrdiff_t(place.y + y) * dst.pitch) +
               place.x;
    };
    const bool exact = place.w == pw && place.h == ph;
    if (!exact) {
        sourceColumn.resize(size_t(place.w));
        for (int x = 0; x < place.w; ++x) // the source pixel under the middle of each column
            sourceColumn[size_t(x)] = int((int64_t(2 * x + 1) * pw) / (int64_t(2) * place.w));
    }
    changedBands.clear();
    int previous = -1; // the source row of the row above, when written this frame
    for (int y = 0; y < place.h; ++y) {
        const int sy = exact ? y : int((int64_t(2 * y + 1) * ph) / (int64_t(2) * place.h));
        const uint32_t span = rowChanged[size_t(sy)];
        if (!span) {
            previous = -1;
            continue;
        }
        int first = 0, end = place.w;
        Pixel* out = row(y);
        const uint16_t* src = pixels + ptrdiff_t(sy) * pitch;
        if (sy == previous) {
            std::memcpy(out, row(y - 1), size_t(place.w) * sizeof(Pixel));
        } else if (exact) {
            first = int(span >> 16);
            end = int(span & 0xFFFF);
            for (int x = first; x < end; ++x)
                out[x] = Pixel(table[src[x]]);
        } else {
            for (int x = 0; x < place.w; ++x)
                out[x] = Pixel(table[src[sourceColumn[size_t(x)]]]);
        }
        previous = sy;
        SDL_Rect* band = changedBands.empty() ? nullptr : &changedBands.back();
        if (band && band->y + band->h == place.y + y) {
            // One band of rows a run: the widest of their stretches.
            const int left = std::min(band->x, place.x + first);
            const int right = std::max(band->x + band->w, place.x + end);
            *band = SDL_Rect{left, band->y, right - left, band->h + 1};
        } else {
            changedBands.push_back({place.x + first, place.y + y, end - first, 1});
        }
    }
}

// ZORVANE_CHECK_PRESENT=1: after every frame the whole place is compared with
// a conversion of the whole picture, and a difference ends the program (for
// the tests of the window).
template <typename Pixel>
void CheckPicture(const uint16_t* pixels, int pw, int ph, int pitch, const SDL_Surface& dst,
                  const SDL_Rect& place) {
    static const bool wanted = std::getenv("ZORVANE_CHECK_PRESENT") != nullptr;
    if (!wanted || place.w != pw || place.h != ph) return;
    for (int y = 0; y < ph; ++y) {
        const Pixel* out = reinterpret_cast<const Pixel*>(static_cast<const uint8_t*>(dst.pixels) +
                                                          ptrdiff_t(place.y + y) * dst.pitch) +
                           place.x;
        for (int x = 0; x < pw; ++x)
            if (out[x] != Pixel(nativeOf[pixels[ptrdiff_t(y) * pitch + x]])) {
                std::fprintf(stderr, "zorvane: the window shows another pixel at %d, %d\n", x, y);
                std::abort();
            }
    }
}

// Black around the picture (full screen, or a window the desktop made larger).
void FillBars(SDL_Surface& dst, const SDL_Rect& place) {
    const Uint32 black = SDL_MapRGB(dst.format, 0, 0, 0);
    const SDL_Rect bars[] = {
        {0, 0, dst.w, place.y},
        {0, place.y + place.h, dst.w, dst.h - place.y - place.h},
        {0, place.y, place.x, place.h},
        {place.x + place.w, place.y, dst.w - place.x - place.w, place.h},
    };
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(&dst, &bar, black);
}

// ---- game controllers ----
int PadButtonOf(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A:
        return host::PadA;
    case SDL_CONTROLLER_BUTTON_B:
        return host::PadB;
    case SDL_CONTROLLER_BUTTON_X:
        return host::PadX;
    case SDL_CONTROLLER_BUTTON_Y:
        return host::PadY;
    case SDL_CONTROLLER_BUTTON_BACK:
        return host::PadBack;
    case SDL_CONTROLLER_BUTTON_START:
        return host::PadStart;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return host::PadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return host::PadRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return host::PadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return host::PadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return host::PadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return host::PadRight;
    default:
        return -1;
    }
}

void OpenPad(int deviceIndex) {
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        SDL_ClearError();
        return;
    }
    if (std::find(pads.begin(), pads.end(), pad) == pads.end()) pads.push_back(pad);
    input.padAttached = true;
}

void ClosePad(SDL_JoystickID id) {
    for (auto it = pads.begin(); it != pads.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) != id) continue;
        SDL_GameControllerClose(*it);
        pads.erase(it);
        // The last one gone lets go of everything; another still in hand keeps it.
        if (pads.empty()) {
            input.PadGone();
            padStick = 0;
        } else {
            ++input.padsUnplugged;
        }
        return;
    }
}

// The pads are looked for from the first read of them on; SDL then reports
// those already plugged in as added.
void StartPads() {
    if (padsStarted) return;
    padsStarted = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) SDL_ClearError();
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
        OpenPad(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        ClosePad(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (int b = PadButtonOf(e.cbutton.button); b >= 0) {
            if (e.type == SDL_CONTROLLERBUTTONDOWN)
                input.PadDown(host::PadButton(b));
            else
                input.PadUp(host::PadButton(b));
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            padStick = e.caxis.value;
            input.padLeftX = padStick;
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
            const bool held = (input.padHeld >> host::PadRightTrigger) & 1;
            if (!held && e.caxis.value >= TriggerOn) input.PadDown(host::PadRightTrigger);
            if (held && e.caxis.value < TriggerOff) input.PadUp(host::PadRightTrigger);
        }
        break;
    default:
        break;
    }
}

// Reads the event queue, unless it was read less than `interval` ms ago. Each
// read asks the X connection (a system call or two), and the paced loops turn
// about a thousand times a second: reading it on every turn cost more than the
// game's drawing.
uint32_t lastPump = 0;
bool pumped = false;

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

// Input is read fresh for every frame (keyboard and mouse within the same
// millisecond share one read); a turn of a loop between frames looks every few.
constexpr uint32_t AlwaysPump = 0, InputPump = 1, LoopPump = 4;

// ---- audio mixer (runs on SDL's audio thread) ----
void MixAudio(void*, Uint8* stream, int len) {
    const uint32_t frames = uint32_t(size_t(len) / sizeof(int16_t) / size_t(mixer.channels));
    mixer.Mix(reinterpret_cast<int16_t*>(stream), frames);
}

struct AudioLock {
    AudioLock() {
        if (audioDevice) SDL_LockAudioDevice(audioDevice);
    }
    ~AudioLock() {
        if (audioDevice) SDL_UnlockAudioDevice(audioDevice);
    }
};

// The X server going away (killed, or the session ended) is the end of the game.
// Xlib's own answer is exit(), whose handlers would then shut SDL's video down
// over the dead connection and wait there for an answer forever, spinning a core;
// so the process ends at once instead, with nothing left to give back.
int DisplayLost(void*) {
    static const char why[] = "zorvane: the connection to the display was lost\n";
    [[maybe_unused]] ssize_t written = write(2, why, sizeof why - 1);
    _exit(1);
}

void EndOnLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* xlib = SDL_LoadObject("libX11.so.6"); // loaded already by SDL: kept for good
    if (!xlib) return;
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    if (auto set =
            reinterpret_cast<SetIoErrorHandler>(SDL_LoadFunction(xlib, "XSetIOErrorHandler")))
        set(DisplayLost);
}

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

[[noreturn]] void EndForNoDisplay() {
    std::fprintf(stderr, "zorvane: no display (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    EndProcess(1);
}

// No display could be opened: the one the environment names, said plainly.
[[noreturn]] void EndForDisplayNotOpened() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool asked = Set("SDL_VIDEODRIVER");
    const bool x11 = !asked || std::strcmp(driver, "x11") == 0;
    const bool wayland = !asked || std::strcmp(driver, "wayland") == 0;
    if (x11 && Set("DISPLAY")) {
        std::fprintf(stderr,
                     "zorvane: cannot open the display DISPLAY=%s (is the X server running?)\n",
                     std::getenv("DISPLAY"));
    } else if (wayland && Set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "zorvane: cannot open the display WAYLAND_DISPLAY=%s (is the Wayland "
                     "compositor running?)\n",
                     std::getenv("WAYLAND_DISPLAY"));
    } else if (x11 || wayland) {
        EndForNoDisplay();
    } else {
        std::fprintf(stderr, "zorvane: cannot open the display with SDL_VIDEODRIVER=%s: %s\n",
                     driver, SDL_GetError());
    }
    EndProcess(1);
}

void HangUp(int) {
    hungUp = 1;
}

// A hang-up ends the game as SIGTERM does; one its starter ignores (nohup) stays ignored.
void CloseOnHangUp() {
    struct sigaction was {};
    if (sigaction(SIGHUP, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) return;
    struct sigaction on {};
    on.sa_handler = HangUp;
    sigemptyset(&on.sa_mask);
    on.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &on, nullptr);
}

bool MessageBoxesToStderrOnly() {
    const char* how = std::getenv("ZORVANE_MESSAGEBOX");
    return how && std::strcmp(how, "stderr") == 0;
}

// ZORVANE_FRAME_LOG=FILE: one line per presented frame for measuring the pacing,
// the wall clock in microseconds, then 1 when a vertical-blank wait came before
// the frame (the transitions), else 0, then the scene the game named for it
// ("-" where it named none), so that a figure script can tell play from the rest.
std::FILE* frameLog = nullptr;
bool frameLogChecked = false;
bool waitedForBlank = false;
std::string frameScene = "-";

bool FrameLogOn() {
    if (!frameLogChecked) {
        frameLogChecked = true;
        if (const char* path = std::getenv("ZORVANE_FRAME_LOG")) frameLog = std::fopen(path, "w");
    }
    return frameLog != nullptr;
}

void LogFrame() {
    if (!FrameLogOn()) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(frameLog, "%lld %d %s\n", (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000,
                 waitedForBlank ? 1 : 0, frameScene.c_str());
    std::fflush(frameLog);
    waitedForBlank = false;
}

} // namespace

namespace {

// ---- the window's size, icon and class ----
// The largest scale, at most `wanted`, whose window (frame included) the
// screen's usable area holds.
int FittingScale(int wanted, int width, int height, const SDL_Rect& usable, int frameWidth,
                 int frameHeight) {
    int scale = wanted;
    while (scale > 1 &&
           (width * scale + frameWidth > usable.w || height * scale + frameHeight > usable.h))
        --scale;
    return scale;
}

bool scaleLoweredSaid = false;

void SayScaleLowered(int asked, int width, int height, const SDL_Rect& usable) {
    if (scaleLoweredSaid) return;
    scaleLoweredSaid = true;
    std::fprintf(stderr,
                 "zorvane: --scale %d (%d x %d) does not fit the screen's usable %d x %d; "
                 "using --scale %d\n",
                 asked, width * asked, height * asked, usable.w, usable.h, windowScale);
}

// The ship the docks and task switchers show for the window.
void SetShipIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(window_icon::rgba), window_icon::size, window_icon::size, 32,
        window_icon::size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return; // the desktop's own icon then
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// ---- the audio device ----
// ALSA writes every device it fails to open to stderr (eight lines on a
// machine without sound) before SDL moves on to the next driver; the game
// says it once itself.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    // Kept loaded for good: SDL loads the same library, and the handler must outlive it.
    void* alsa = SDL_LoadObject("libasound.so.2");
    if (!alsa) {
        SDL_ClearError();
        return;
    }
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    if (auto set =
            reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(alsa, "snd_lib_error_set_handler")))
        set(QuietAlsaError);
}

} // namespace

// ===========================================================================
namespace host {

std::vector<std::string> Start(int argc, char** argv) {
    // The clock and the event queue need no display; the window comes later.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0)
        throw std::invalid_argument(std::string("SDL could not start: ") + SDL_GetError());
    std::atexit(SDL_Quit); // gives the desktop back however the program ends
    CloseOnHangUp();
    std::vector<std::string> rest;
    std::string replayPath;
    bool verify = false, noRecord = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        if (arg == "--verify" || arg == "--no-record") {
            (arg == "--verify" ? verify : noRecord) = true;
            continue;
        }
        if (arg == "--replay" || arg.rfind("--replay=", 0) == 0) {
            if (arg == "--replay" && i + 1 >= argc)
                throw std::invalid_argument("--replay needs a file");
            replayPath = arg == "--replay" ? argv[++i] : arg.substr(9);
            continue;
        }
        if (arg == "--scale") {
            if (i + 1 >= argc) throw std::invalid_argument("--scale needs a value (1 to 4)");
            value = argv[++i];
        } else if (arg.rfind("--scale=", 0) == 0) {
            value = arg.substr(8);
        } else {
            rest.push_back(arg);
            continue;
        }
        if (value.size() != 1 || value[0] < '1' || value[0] > '4')
            throw std::invalid_argument("--scale: '" + value + "' is not 1, 2, 3 or 4");
        windowScale = value[0] - '0';
    }
    // Every game is kept as a replay unless told otherwise; a replay is watched.
    if (!replayPath.empty())
        replay::PlayBack(replayPath, true, verify);
    else if (verify)
        throw std::invalid_argument("--verify needs --replay FILE");
    else if (!noRecord)
        replay::RecordEveryGame(replay::DefaultFolder());
    return rest;
}

const char* OptionsHelp() {
    return "Window:\n"
           "  --scale N            open the window at N times 640 x 480 (N from 1 to 4,\n"
           "                       default 1), the picture enlarged by whole pixels; a\n"
           "                       size the screen cannot hold is lowered, with a warning\n"
           "  Alt+Enter            switch between the window and full screen while playing\n"
           "\n"
           "Replays (every game is kept in $XDG_DATA_HOME/zorvane/replays, or\n"
           "~/.local/share/zorvane/replays, as YYYYMMDD-HHMMSS-SCORE.zvr: the best 10 by\n"
           "score and the last 20):\n"
           "  --no-record          keep no replay of this run's games\n"
           "  --replay FILE        watch the replay FILE at its recorded pace instead of\n"
           "                       playing: Esc ends it, Space pauses, F runs it at four\n"
           "                       times the speed; the high-score table is not written\n"
           "  --verify             with --replay: exit 0 when it ends exactly as recorded,\n"
           "                       else 1 with the frame where it departs\n"
           "\n"
           "Environment:\n"
           "  ZORVANE_MESSAGEBOX=stderr  write error messages to stderr only, never show\n"
           "                       them in a dialog box\n";
}

// ---- window ----
void OpenWindow(const char* title, int width, int height, bool fullScreen) {
    if (!videoReady) {
        // With neither a Wayland display nor a runtime folder to find one in,
        // asking Wayland only adds its own complaint to ours.
        if (!Set("SDL_VIDEODRIVER") && !Set("WAYLAND_DISPLAY") && !Set("XDG_RUNTIME_DIR"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) EndForDisplayNotOpened();
        // Without a display SDL falls back to drivers that show nothing; a
        // game nobody can see is no game, unless they were asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && !Set("SDL_VIDEODRIVER") &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            EndForDisplayNotOpened();
        }
        videoReady = true;
        EndOnLostDisplay();
    }
    CloseWindow();
    // Our own pacing decides when frames come: never lock them to the refresh
    // (where SDL shows the window's pixels through a texture of its own).
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // X11 shows the window's pixels itself (shared memory) for next to nothing;
    // SDL would otherwise put an OpenGL renderer behind them, which costs a
    // software OpenGL stack many times the game's own work. The environment
    // still has the last word.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The desktop matches the window to the game's desktop entry by its class.
    setenv("SDL_VIDEO_X11_WMCLASS", "zorvane", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "zorvane", 0);
    Uint32 flags = SDL_WINDOW_SHOWN | (fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    pictureWidth = width;
    pictureHeight = height;
    // --scale is what the screen can hold, panels and docks left out.
    const int askedScale = windowScale;
    SDL_Rect usable{};
    const bool knowUsable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (knowUsable) windowScale = FittingScale(windowScale, width, height, usable, 0, 0);
    SDL_Rect place{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), width * windowScale,
                   height * windowScale};
    // Full screen, the window covers the desktop from the start: with no window
    // manager to resize it nobody else would, and the picture is scaled to the
    // window's size. Alt+Enter gives it back its own size.
    SDL_Rect desktop{};
    if (fullScreen && SDL_GetDisplayBounds(0, &desktop) == 0) place = desktop;
    window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
    if (!window)
        throw PlatformError(DDERR_GENERIC,
                            std::string("The window could not be opened: ") + SDL_GetError());
    SetShipIcon();
    // The window manager frames the window a moment after it shows, and the
    // frame has to fit too. Without a window manager no frame ever comes: a
    // quarter of a second is all that is waited for one.
    if (knowUsable && windowScale > 1 && !fullScreen) {
        int top = 0, left = 0, bottom = 0, right = 0;
        const uint32_t shown = SDL_GetTicks();
        bool known = false;
        while (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
            known = top + left + bottom + right > 0;
            if (known || SDL_GetTicks() - shown >= 250) break;
            SDL_Delay(5);
            SDL_PumpEvents();
        }
        const int fitting =
            known ? FittingScale(windowScale, width, height, usable, left + right, top + bottom)
                  : windowScale;
        if (fitting != windowScale) {
            windowScale = fitting;
            SDL_SetWindowSize(window, width * windowScale, height * windowScale);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    if (windowScale != askedScale) SayScaleLowered(askedScale, width, height, usable);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        throw PlatformError(DDERR_GENERIC,
                            std::string("The window has no pixels to draw on: ") + SDL_GetError());
    if (fullScreen) SDL_ShowCursor(SDL_DISABLE);
    // Nothing is shown until the game's first frame, a few milliseconds on,
    // which fills the whole window (its bars too): a black frame before it
    // cost the start-up a whole frame sent to the display.
    SDL_RaiseWindow(window);
    hasFocus = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    PumpAll(AlwaysPump);
}

void CloseWindow() {
    ReleaseMouse();
    if (window) SDL_DestroyWindow(window); // its pixels go with it
    window = nullptr;
    shownSurface = nullptr;
    shownPixels = nullptr;
    showAll = true;
    SDL_ShowCursor(SDL_ENABLE);
}

void PumpEvents() {
    PumpAll(LoopPump);
}

bool CloseRequested() {
    bool was = closePending;
    closePending = false;
    return was;
}

bool WindowActive() {
    return window && hasFocus;
}

// ---- presentation ----
int32_t Present(const uint16_t* pixels, int width, int height, int pitch) {
    if (!window || !pixels || width <= 0 || height <= 0 || pitch < width) return DDERR_GENERIC;
    // A new one after every change of the window's size (Alt+Enter).
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->w <= 0 || surface->h <= 0) return DDERR_GENERIC;
    const SDL_Rect place =
        PicturePlace(surface->w, surface->h, width, height, WindowIsFullScreen());
    if (surface != shownSurface || surface->pixels != shownPixels ||
        !SDL_RectEquals(&place, &shownPlace)) {
        showAll = true;
        shownSurface = surface;
        shownPixels = surface->pixels;
        shownPlace = place;
    }
    const int bytes = surface->format->BytesPerPixel;
    if (bytes != 4 && bytes != 2) {
        // A rare window format (3 bytes a pixel): SDL's own scaled conversion, every time.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint16_t*>(pixels), width, height, 16, pitch * int(sizeof(uint16_t)),
            SDL_PIXELFORMAT_RGB565);
        if (!picture) return DDERR_GENERIC;
        FillBars(*surface, place);
        SDL_Rect to = place;
        const int blitted = SDL_BlitScaled(picture, nullptr, surface, &to);
        SDL_FreeSurface(picture);
        if (blitted != 0 || SDL_UpdateWindowSurface(window) != 0) return DDERR_GENERIC;
        LogFrame();
        return DD_OK;
    }
    // An unchanged picture is on the screen already: nothing to send.
    if (!NoteChangedRows(pixels, width, height, pitch)) {
        LogFrame();
        return DD_OK;
    }
    // Should anything fail, the whole picture goes again next time.
    const bool whole = showAll;
    showAll = true;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return DDERR_GENERIC;
    if (whole) FillBars(*surface, place);
    MakeNativeTable(*surface->format);
    if (bytes == 4) {
        ConvertPicture<uint32_t>(pixels, width, height, pitch, *surface, place);
        CheckPicture<uint32_t>(pixels, width, height, pitch, *surface, place);
    } else {
        ConvertPicture<uint16_t>(pixels, width, height, pitch, *surface, place);
        CheckPicture<uint16_t>(pixels, width, height, pitch, *surface, place);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if ((whole ? SDL_UpdateWindowSurface(window)
               : SDL_UpdateWindowSurfaceRects(window, changedBands.data(),
                                              int(changedBands.size()))) != 0)
        return DDERR_GENERIC;
    showAll = false;
    shownAny = true;
    LogFrame();
    return DD_OK;
}

void RestoreSurfaces() {}

void WaitVerticalBlank() {
    waitedForBlank = true;
    // The window's first frame has no frame before it to keep pace with: it
    // is shown at once, not up to 1/60 s later.
    if (!shownAny) return;
    // Idle to the next 1/60 s boundary of the clock.
    const uint32_t target = NextVerticalBlank(SDL_GetTicks());
    while (int32_t(target - SDL_GetTicks()) > 0)
        SDL_Delay(1);
}

void MessageBox(const std::string& title, const std::string& text) {
    const std::string flat = OneLine(text);
    std::fprintf(stderr, "message box: %s: %s\n", title.c_str(), flat.c_str());
    if (MessageBoxesToStderrOnly()) return;
    // The user needs the cursor to dismiss the box; the mouse is taken back afterwards.
    ReleaseMouse();
    SDL_ShowCursor(SDL_ENABLE);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), window);
    if (WindowIsFullScreen()) SDL_ShowCursor(SDL_DISABLE);
}

// ---- time ----
uint32_t Milliseconds() {
    return gameClock.Now(SDL_GetTicks());
}

void HoldClock(bool held) {
    gameClock.Hold(held, SDL_GetTicks());
}

uint32_t WallMilliseconds() {
    return SDL_GetTicks();
}

int32_t SecondsOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

uint32_t TimerSeed() {
    uint64_t counter = SDL_GetPerformanceCounter();
    return uint32_t(counter ^ (counter >> 32)) ^ uint32_t(std::time(nullptr));
}

void Idle() {
    SDL_Delay(1);
}

// ---- input ----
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

bool ReadPad(PadState& pad) {
    StartPads();
    PumpAll(InputPump);
    input.ReadPad(pad);
    return pad.attached;
}

bool NextPadPress(PadButton& button) {
    StartPads();
    PumpAll(InputPump);
    return input.TakePadPress(button);
}

uint32_t PadsUnplugged() {
    return input.padsUnplugged;
}

// ---- audio ----
bool OpenAudio() {
    if (audioDevice) return true;
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = MixAudio;
    // The device may pick its own rate and channel count; the samples stay 16-bit
    // (SDL converts behind us if the hardware wants otherwise).
    audioDevice =
        SDL_OpenAudioDevice(nullptr, 0, &want, &deviceSpec,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!audioDevice) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    mixer.Open(deviceSpec.channels, deviceSpec.freq);
    SDL_PauseAudioDevice(audioDevice, 0);
    return true;
}

void CloseAudio() {
    if (!audioDevice) return;
    SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
    mixer.buffers.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int CreateAudioBuffer(const WaveFormat& format, const uint8_t* data, uint32_t size) {
    if (!audioDevice) return -1;
    if (!PlayablePcm(format, data, size)) return -1;
    // Converted once, here, into the device's format; the mixer only adds.
    std::vector<int16_t> samples;
    uint32_t whole = size - size % format.blockAlign;
    if (whole > 0) {
        SDL_AudioStream* stream = SDL_NewAudioStream(
            format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB, Uint8(format.channels),
            int(format.samplesPerSec), AUDIO_S16SYS, deviceSpec.channels, deviceSpec.freq);
        if (!stream) return -1;
        bool ok =
            SDL_AudioStreamPut(stream, data, int(whole)) == 0 && SDL_AudioStreamFlush(stream) == 0;
        int available = ok ? SDL_AudioStreamAvailable(stream) : 0;
        samples.resize(size_t(available) / sizeof(int16_t));
        if (ok && available > 0)
            ok = SDL_AudioStreamGet(stream, samples.data(), available) == available;
        SDL_FreeAudioStream(stream);
        if (!ok) return -1;
    }
    AudioLock lock;
    return mixer.Create(std::move(samples), format.blockAlign, format.samplesPerSec);
}

void ReleaseAudioBuffer(int handle) {
    AudioLock lock;
    mixer.Release(handle);
}

void PlayAudioBuffer(int handle, bool loop) {
    AudioLock lock;
    mixer.Play(handle, loop);
}

void StopAudioBuffer(int handle) {
    AudioLock lock;
    mixer.Stop(handle);
}

void SetAudioPosition(int handle, uint32_t bytePosition) {
    AudioLock lock;
    mixer.SetPosition(handle, bytePosition);
}

uint32_t AudioBufferStatus(int handle) {
    AudioLock lock;
    if (!mixer.Playing(handle)) return 0;
    return AudioStatusPlaying | (mixer.Looping(handle) ? AudioStatusLooping : 0);
}

void PauseAudio(bool paused) {
    AudioLock lock;
    mixer.Pause(paused);
}

void SetAudioVolume(int percent) {
    AudioLock lock;
    mixer.SetVolume(percent);
}

// ---- trace ----
// Only the frame log reads the scene.
bool Tracing() {
    return FrameLogOn();
}
void SetTrace(const char* scene, const std::string&) {
    frameScene = scene && *scene ? scene : "-";
}

} // namespace host
