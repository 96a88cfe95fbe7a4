// The SDL host's presentation: each frame into the window's pixels (only
// what changed), the black bars around it, the wait for the vertical blank,
// and the frame log for measuring the pacing.
#include "platform/host/host.h"
#include "platform/host/sdl/picture.h"
#include "platform/host/sdl/sdl.h"

#include "platform/PlatformError.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace sdl_host {

namespace {

bool shownAny = false; // whether the window has shown a frame yet
SDL_Surface* shownSurface = nullptr;
void* shownPixels = nullptr;
SDL_Rect shownPlace{};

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

void ForgetShownWindow() {
    shownSurface = nullptr;
    shownPixels = nullptr;
    showAll = true;
}

} // namespace sdl_host

using namespace sdl_host;

// ===========================================================================
namespace host {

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
    ConvertPicture(pixels, width, height, pitch, *surface, place);
    CheckPicture(pixels, width, height, pitch, *surface, place);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if ((whole ? SDL_UpdateWindowSurface(window)
               : SDL_UpdateWindowSurfaceRects(window, ChangedBands().data(),
                                              int(ChangedBands().size()))) != 0)
        return DDERR_GENERIC;
    showAll = false;
    shownAny = true;
    LogFrame();
    KeepShownPicture(pixels, width, height, pitch);
    return DD_OK;
}

void RestoreSurfaces() {}

bool FramesSeenAtOnce() {
    return true;
}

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

// Only the frame log reads the scene.
bool Tracing() {
    return FrameLogOn();
}
void SetTrace(const char* scene, const std::string&) {
    frameScene = scene && *scene ? scene : "-";
}

} // namespace host
