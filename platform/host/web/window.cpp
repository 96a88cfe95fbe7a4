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
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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

// The stretch in which two rows of n pixels differ, as (first pixel << 16) |
// end pixel; 0 when they are the same. Most of a still picture's rows are,
// every frame, so this reads the whole picture 75 times a second: where the
// browser has vector instructions, in one pass from each end, eight pixels
// a step (thirty-two while they agree).
uint32_t ChangedStretch(const uint16_t* a, const uint16_t* b, int n) {
#if defined(__wasm_simd128__)
    auto apart = [&](int v) {
        return wasm_v128_xor(wasm_v128_load(a + 8 * v), wasm_v128_load(b + 8 * v));
    };
    auto fourApart = [&](int v) {
        return wasm_v128_any_true(wasm_v128_or(wasm_v128_or(apart(v), apart(v + 1)),
                                               wasm_v128_or(apart(v + 2), apart(v + 3))));
    };
    const int vectors = n / 8;
    int first = 0;
    while (first + 4 <= vectors && !fourApart(first))
        first += 4;
    while (first < vectors && !wasm_v128_any_true(apart(first)))
        ++first;
    const bool tail =
        std::memcmp(a + 8 * vectors, b + 8 * vectors, size_t(n % 8) * sizeof(uint16_t)) != 0;
    if (first == vectors && !tail) return 0;
    int last = vectors;
    if (!tail) {
        while (last - 4 > first && !fourApart(last - 4))
            last -= 4;
        while (last - 1 > first && !wasm_v128_any_true(apart(last - 1)))
            --last;
    }
    return uint32_t(8 * first) << 16 | uint32_t(tail ? n : 8 * last);
#else
    if (std::memcmp(a, b, size_t(n) * sizeof(uint16_t)) == 0) return 0;
    return host::ChangedSpan(a, b, n);
#endif
}

// The canvas's RGBA of n RGB565 pixels: eight at a time, worked out lane by
// lane, where the browser has vector instructions; else, and for the last
// few, from the table.
void ConvertRow(const uint16_t* src, uint32_t* out, int n) {
    int x = 0;
#if defined(__wasm_simd128__)
    const v128_t low5 = wasm_i16x8_splat(31), low6 = wasm_i16x8_splat(63);
    const v128_t alpha = wasm_i16x8_splat(int16_t(0xFF00));
    for (; x + 8 <= n; x += 8) {
        const v128_t v = wasm_v128_load(src + x);
        const v128_t r5 = wasm_u16x8_shr(v, 11), g6 = wasm_v128_and(wasm_u16x8_shr(v, 5), low6),
                     b5 = wasm_v128_and(v, low5);
        const v128_t r = wasm_v128_or(wasm_i16x8_shl(r5, 3), wasm_u16x8_shr(r5, 2));
        const v128_t g = wasm_v128_or(wasm_i16x8_shl(g6, 2), wasm_u16x8_shr(g6, 4));
        const v128_t b = wasm_v128_or(wasm_i16x8_shl(b5, 3), wasm_u16x8_shr(b5, 2));
        // Bytes R, G in one half of each pixel's word, B, A in the other.
        const v128_t rg = wasm_v128_or(r, wasm_i16x8_shl(g, 8)), ba = wasm_v128_or(b, alpha);
        wasm_v128_store(out + x, wasm_i16x8_shuffle(rg, ba, 0, 8, 1, 9, 2, 10, 3, 11));
        wasm_v128_store(out + x + 4, wasm_i16x8_shuffle(rg, ba, 4, 12, 5, 13, 6, 14, 7, 15));
    }
#endif
    for (; x < n; ++x)
        out[x] = rgbaOf[src[x]];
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
    int top = -1, bottom = -1, left = width, right = 0;
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = pixels + ptrdiff_t(y) * pitch;
        uint16_t* seen = shownPicture.data() + size_t(y) * size_t(width);
        const uint32_t span = showAll ? uint32_t(width) : ChangedStretch(seen, src, width);
        if (span == 0) continue;
        const int first = int(span >> 16), end = int(span & 0xFFFF);
        std::memcpy(seen + first, src + first, size_t(end - first) * sizeof(uint16_t));
        ConvertRow(src + first, canvasPixels.data() + size_t(y) * size_t(width) + first,
                   end - first);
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
