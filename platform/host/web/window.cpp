// The web host's window: the canvas the picture goes into (only the part
// that changed), presentation with a scripted page's steps after each
// frame, the trace on the console, and message boxes over the picture.
#include "platform/host/host.h"
#include "platform/host/web/web.h"

#include "platform/PlatformError.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// ---- the page's side (web/pre.js) ----
// clang-format off
EM_ASYNC_JS(void, zv_js_message_box, (const char* title, const char* text), {
    await Module.zv.messageBox(UTF8ToString(title), UTF8ToString(text));
});
EM_JS(void, zv_js_open_window, (const char* title, int width, int height), {
    Module.zv.openWindow(UTF8ToString(title), width, height);
});
EM_JS(void, zv_js_show, (const uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
    Module.zv.show(rgba, width, height, x, y, w, h);
});
EM_JS(void, zv_js_presented, (int afterBlank), { Module.zv.presented(afterBlank); });
EM_JS(void, zv_js_trace, (const char* line), { Module.zv.trace(UTF8ToString(line)); });
EM_JS(void, zv_js_scene, (const char* scene), { Module.zv.showScene(UTF8ToString(scene)); });
// clang-format on

namespace web_host {

bool windowOpen = false;
bool closePending = false;
int32_t frameCount = 0;

namespace {

std::string traceScene = "-", traceFields;
bool waitedForBlank = false; // since the last frame, for the page's figures

// The canvas's RGBA of each RGB565 value, each channel widened by repeating
// its top bits so that white stays white.
std::vector<uint32_t> rgbaOf;
std::vector<uint16_t> shownPicture; // what the canvas shows, as the game drew it
std::vector<uint32_t> canvasPixels; // the canvas's own pixels
bool showAll = true;

void MakeRgbaTable() {
    if (!rgbaOf.empty()) return;
    rgbaOf.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
        const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
        rgbaOf[v] = r | g << 8 | b << 16 | 0xFF000000u; // bytes R, G, B, A
    }
}

// Converts what changed since the canvas last showed the picture and sends
// the rectangle it spans (the rows, and the stretch of them that differs); a
// picture that holds still costs a compare and sends nothing, so the
// browser has nothing to draw again.
void ShowPicture(const uint16_t* pixels, int width, int height, int pitch) {
    const size_t area = size_t(width) * size_t(height);
    if (shownPicture.size() != area) {
        shownPicture.assign(area, 0);
        canvasPixels.assign(area, 0xFF000000u);
        showAll = true;
    }
    MakeRgbaTable();
    const size_t rowBytes = size_t(width) * sizeof(uint16_t);
    int top = -1, bottom = -1, left = width, right = 0;
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = pixels + ptrdiff_t(y) * pitch;
        uint16_t* seen = shownPicture.data() + size_t(y) * size_t(width);
        if (!showAll && std::memcmp(seen, src, rowBytes) == 0) continue;
        const uint32_t span = showAll ? uint32_t(width) : host::ChangedSpan(seen, src, width);
        const int first = int(span >> 16), end = int(span & 0xFFFF);
        std::memcpy(seen + first, src + first, size_t(end - first) * sizeof(uint16_t));
        uint32_t* out = canvasPixels.data() + size_t(y) * size_t(width);
        for (int x = first; x < end; ++x)
            out[x] = rgbaOf[src[x]];
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, end);
    }
    showAll = false;
    if (top >= 0)
        zv_js_show(reinterpret_cast<const uint8_t*>(canvasPixels.data()), width, height, left, top,
                   right - left, bottom - top + 1);
}

} // namespace

} // namespace web_host

using namespace web_host;

// ===========================================================================
namespace host {

void OpenWindow(const char* title, int width, int height, bool) {
    // The page decides how large the picture is shown: -fs changes nothing.
    windowOpen = true;
    showAll = true;
    zv_js_open_window(title ? title : "", width, height);
}

void CloseWindow() {
    ReleaseMouse();
    windowOpen = false;
}

void PumpEvents() {
    // Events reach the host while the browser has its turn.
}

bool CloseRequested() {
    const bool was = closePending;
    closePending = false;
    return was;
}

bool WindowActive() {
    return WindowHasFocus() && !PointerJustTaken();
}

int32_t Present(const uint16_t* pixels, int width, int height, int pitch) {
    if (!windowOpen || !pixels || width <= 0 || height <= 0 || pitch < width) return DDERR_GENERIC;
    ShowPicture(pixels, width, height, pitch);
    zv_js_presented(waitedForBlank);
    waitedForBlank = false;
    ++frameCount;
    if (tracing) {
        const std::string line = "frame=" + std::to_string(frameCount) +
                                 " t=" + std::to_string(Milliseconds()) + " scene=" + traceScene +
                                 traceFields;
        zv_js_trace(line.c_str());
    }
    if (scripted) {
        // A paused game's frames keep a run alive only while a step to come
        // can resume it.
        if (!gameClock.held || steps.Left(untilFrame)) lastFrameAt = elapsedMs;
        RunScriptUpTo(frameCount);
        if (untilFrame > 0 && frameCount == untilFrame) closePending = true;
        TurnIfDue(ScriptedSlice);
    } else {
        TurnIfDue(PlayingSlice);
    }
    return DD_OK;
}

bool FramesSeenAtOnce() {
    return false;
}

void RestoreSurfaces() {
    showAll = true;
}

void WaitVerticalBlank() {
    waitedForBlank = true;
    if (scripted) {
        Advance(NextVerticalBlank(clockMs) - clockMs);
        return;
    }
    // Asleep until it, in one go unless the browser wakes the page early.
    const uint32_t target = NextVerticalBlank(WallMilliseconds());
    for (int ms; (ms = MillisecondsTo(target)) > 0;)
        GiveTurn(ms);
}

void MessageBox(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "message box: %s: %s\n", title.c_str(), OneLine(text).c_str());
    if (scripted) return;
    ReleaseMouse();
    zv_js_message_box(title.c_str(), text.c_str());
    lastTurn = Now();
}

// The scene is kept whether or not the page traces: the page's touch
// controls change with it (a name typed takes swipes).
bool Tracing() {
    return true;
}

void SetTrace(const char* scene, const std::string& fields) {
    const char* now = scene && *scene ? scene : "-";
    if (traceScene != now && !scripted) zv_js_scene(now);
    NameTrace(now, fields, traceScene, traceFields);
}

} // namespace host
