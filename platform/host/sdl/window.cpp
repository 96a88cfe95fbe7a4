// The SDL host's main window: opened on the display (or the program ends
// when there is none), sized to the --scale the screen can hold, with the
// ship's icon and the game's class; Alt+Enter between it and full screen;
// the display lost; message boxes.
#include "platform/host/host.h"
#include "platform/host/sdl/sdl.h"

#include "platform/PlatformError.h"

#include "WindowIcon.h" // generated at build time from the ship icon

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace sdl_host {

SDL_Window* window = nullptr;
bool videoReady = false;
bool closePending = false;
volatile sig_atomic_t hungUp = 0;
bool hasFocus = false;
int windowScale = 1;

namespace {

int pictureWidth = 0, pictureHeight = 0; // the game's picture, as the window was opened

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

bool MessageBoxesToStderrOnly() {
    const char* how = std::getenv("ZORVANE_MESSAGEBOX");
    return how && std::strcmp(how, "stderr") == 0;
}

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

} // namespace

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

} // namespace sdl_host

using namespace sdl_host;

// ===========================================================================
namespace host {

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
    // What the window system says of the new window (its focus, its place) is
    // read with the next look at the queue, after the first frame rather than
    // before it.
    CountAsPumped();
}

void CloseWindow() {
    ReleaseMouse();
    if (window) SDL_DestroyWindow(window); // its pixels go with it
    window = nullptr;
    ForgetShownWindow();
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

} // namespace host
