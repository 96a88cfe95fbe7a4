#include "platform/DirectDraw.h"

#include "platform/ErrorHandler.h"
#include "platform/Pause.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "platform/host/host.h"
#include "platform/replay/replay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---- display state ----
std::unique_ptr<Surface> backBuffer;
int16_t screenWidth = 0, screenHeight = 0, screenBpp = 0;
bool displayFullScreen = false;
bool ropBlendSupported = false;
std::vector<Sprite> spriteTable;
int32_t lastSprite = -1;

// ---- frame-rate state ----
int16_t frameCounter = 0;
int32_t fpsLastTime = 0;
int32_t framesPerSecond = 0;

std::vector<DrawCall>* drawLog = nullptr;

namespace {

bool displayOpen = false;
bool keepDigests = false;
std::vector<uint64_t> digests;

// A flip that keeps failing for a reason other than a lost surface is given
// up after this many tries and the frame is dropped.
constexpr int FlipTries = 100;

// SRCPAINT needs nothing of the device here, but the probe still does the
// blit so that a surface that refuses it selects the device-context path.
bool ProbeRopBlend(Surface& target) {
    Surface probe(1, 1);
    const Rect one{0, 0, 1, 1};
    return target.BltOr(one, probe, one) == DD_OK;
}

// Steps shared by both modes once the back buffer exists.
void FinishOpen(int16_t bitsPerPixel) {
    if (bitsPerPixel != 8) ropBlendSupported = ProbeRopBlend(*backBuffer);
    spriteTable.clear();
    lastSprite = -1;
    fpsLastTime = static_cast<int32_t>(timeGetTime());
    displayOpen = true;
}

void ReleaseSurfaces() {
    for (Sprite& s : spriteTable)
        s.surface.reset();
    spriteTable.clear();
    lastSprite = -1;
    backBuffer.reset();
    displayOpen = false;
}

} // namespace

// ---- display modes and surfaces ----

void ShowMainWindow(bool fullScreen) {
    host::OpenWindow("Zorvane", 640, 480, fullScreen);
    PumpMessages();
}

void InitFullScreen(int16_t width, int16_t height, int16_t bitsPerPixel, bool twoBackBuffers) {
    // The host shows whatever the back buffer holds, so the flip chain is the
    // back buffer alone however many buffers are asked for.
    (void)twoBackBuffers;
    backBuffer = CreateSurface(width, height);
    screenWidth = width;
    screenHeight = height;
    screenBpp = bitsPerPixel;
    displayFullScreen = true;
    FinishOpen(bitsPerPixel);
}

void InitWindowed(int16_t width, int16_t height) {
    backBuffer = CreateSurface(width, height);
    screenWidth = width;
    screenHeight = height;
    screenBpp = 0;
    displayFullScreen = false;
    FinishOpen(0);
}

void CloseFullScreen() {
    ReleaseSurfaces();
    // Leaving full screen gives the desktop (and the pointer) back.
    host::CloseWindow();
}

void CloseWindowed() {
    ReleaseSurfaces();
}

void CloseDisplay() {
    if (!displayOpen) return;
    if (displayFullScreen)
        CloseFullScreen();
    else
        CloseWindowed();
}

std::unique_ptr<Surface> CreateSurface(int16_t width, int16_t height) {
    return std::make_unique<Surface>(width, height);
}

// ---- presentation ----

void PumpMessages() {
    host::PumpEvents();
    if (replay::CloseRequested()) throw WindowClosed{};
}

void PresentFrame(bool showFps, bool waitForVerticalBlank) {
    if (showFps) {
        char text[32];
        std::snprintf(text, sizeof text, "FPS: %06.2f", double(framesPerSecond));
        DrawShadowText(10, static_cast<int16_t>(screenHeight - 30), text, 0xFFFFFF, 14, false,
                       false, true, 0);
    } else {
        PumpMessages();
    }

    if (waitForVerticalBlank) replay::WaitVerticalBlank();

    if (drawLog) drawLog->push_back({DrawCall::Present, 0, 0, 0});
    if (backBuffer) {
        // The readout and a replay's mark go over the frame while it is shown.
        const bool overlaid = DrawOverlay(*backBuffer);
        const Surface& b = *backBuffer;
        if (keepDigests)
            digests.push_back(PictureDigest(b.Pixels(), b.Width(), b.Height(), b.Pitch()));
        if (!displayFullScreen) {
            // A frame the window cannot take now is simply not shown.
            host::Present(b.Pixels(), b.Width(), b.Height(), b.Pitch());
        } else {
            for (int tries = 0; tries < FlipTries; ++tries) {
                const int32_t result = host::Present(b.Pixels(), b.Width(), b.Height(), b.Pitch());
                if (result == DD_OK) break;
                if (result == DDERR_SURFACELOST) {
                    // The frame is dropped; the next one is drawn afresh.
                    host::RestoreSurfaces();
                    break;
                }
            }
        }
        // A recorded game keeps a digest of its own picture now and then; its replay compares.
        const bool checkpoint =
            replay::active && replay::FrameShown(b.Pixels(), b.Width(), b.Height(), b.Pitch());
        if (overlaid) RemoveOverlay(*backBuffer);
        if (checkpoint)
            replay::Checkpoint(PictureDigest(b.Pixels(), b.Width(), b.Height(), b.Pitch()));
    }

    ++frameCounter;
    if (frameCounter == 9) {
        const int32_t elapsed = static_cast<int32_t>(timeGetTime() - uint32_t(fpsLastTime));
        // No millisecond passed: the division fails and the old figure stays.
        if (elapsed != 0) framesPerSecond = int32_t(std::nearbyint(10000.0 / double(elapsed)));
        fpsLastTime = static_cast<int32_t>(timeGetTime());
        frameCounter = 0;
    }
    // The hot keys, and a pause, once the frame is shown.
    AfterPresent();
}

void KeepFrameDigests(bool on) {
    keepDigests = on;
    if (on) digests.clear();
}

const std::vector<uint64_t>& FrameDigests() {
    return digests;
}

uint64_t PictureDigest(const uint16_t* pixels, int32_t w, int32_t h, int32_t pitch) {
    // FNV-1a in four lanes of four pixels each, folded together at the end:
    // every step is a bijection of its lane, so one differing pixel always
    // shows, and the lanes keep the multiplier busy.
    // Each lane is a chain of multiplies, one after the other: the lanes are
    // held apart in four variables so that each stays in a register (kept
    // in an array, every step waited for its lane's store and load too).
    constexpr uint64_t Prime = 0x100000001B3ull;
    uint64_t l0 = 0xCBF29CE484222325ull, l1 = 1, l2 = 2, l3 = 3;
    auto at = [](const uint16_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    for (int32_t y = 0; y < h; ++y) {
        const uint16_t* row = pixels + size_t(y) * size_t(pitch);
        int32_t x = 0;
        for (; x + 16 <= w; x += 16) {
            l0 = (l0 ^ at(row + x)) * Prime;
            l1 = (l1 ^ at(row + x + 4)) * Prime;
            l2 = (l2 ^ at(row + x + 8)) * Prime;
            l3 = (l3 ^ at(row + x + 12)) * Prime;
        }
        for (; x < w; ++x)
            l0 = (l0 ^ row[x]) * Prime;
    }
    uint64_t d = l0;
    d = (d * Prime) ^ l1;
    d = (d * Prime) ^ l2;
    d = (d * Prime) ^ l3;
    return d * Prime;
}

void Delay(int32_t ms) {
    const uint32_t t0 = timeGetTime();
    for (int64_t since; (since = int64_t(timeGetTime() - t0)) <= int64_t(ms);)
        host::IdleFor(uint32_t(ms - since + 1));
}

// ---- the readout's text ----

namespace {

// 5 x 7 glyphs, one byte a row, bit 4 the leftmost column.
struct Glyph {
    char c;
    uint8_t rows[7];
};

constexpr Glyph Font[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

const Glyph* FindGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : Font)
        if (g.c == c) return &g;
    return nullptr; // a space, or a character the readout never shows
}

// Colours come as 0x00BBGGRR, red in the low byte.
uint16_t ToSurfaceColor(int32_t color) {
    return Rgb565(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Draws text with a transparent background: only the glyphs' own pixels.
void DrawText(Surface& target, int32_t x, int32_t y, const std::string& text, uint16_t color,
              int32_t scale, bool bold, bool italic) {
    uint16_t* pixels = target.Pixels();
    auto plot = [&](int32_t px, int32_t py) {
        if (px >= 0 && py >= 0 && px < target.Width() && py < target.Height())
            pixels[size_t(py) * size_t(target.Pitch()) + size_t(px)] = color;
    };
    const int32_t advance = 6 * scale + (bold ? 1 : 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = FindGlyph(text[i]);
        if (!g) continue;
        const int32_t gx = x + int32_t(i) * advance;
        for (int32_t row = 0; row < 7 * scale; ++row) {
            // Italic leans the glyph right by one pixel every few rows.
            const int32_t lean = italic ? (7 * scale - 1 - row) / (2 * scale) : 0;
            const uint8_t bits = g->rows[row / scale];
            for (int32_t col = 0; col < 5 * scale; ++col) {
                if (!(bits & (0x10 >> (col / scale)))) continue;
                plot(gx + col + lean, y + row);
                if (bold) plot(gx + col + lean + 1, y + row);
            }
        }
    }
}

} // namespace

void DrawShadowText(int16_t x, int16_t y, const std::string& text, int32_t color, int16_t size,
                    bool bold, bool italic, bool shadow, int32_t shadowColor) {
    try {
        if (!backBuffer) throw PlatformError(DDERR_GENERIC, "No surface to draw the text on");
        // A 7-pixel glyph per 7 points of type: 14 points draw 14 pixels high.
        const int32_t scale = size >= 7 ? size / 7 : 1;
        if (shadow)
            DrawText(*backBuffer, x + 2, y + 2, text, ToSurfaceColor(shadowColor), scale, bold,
                     italic);
        DrawText(*backBuffer, x, y, text, ToSurfaceColor(color), scale, bold, italic);
    } catch (const PlatformError& e) {
        ErrorExit("Error", std::to_string(e.code) + "\r\n" + e.description + "\r\nAttempt:");
    }
}

// ---- sprite blitter ----

namespace {

// The part of sprite s that lies on the back buffer when its top-left corner
// is at (x, y): false when it lies wholly off it. On return (x, y) is where
// src's top-left corner goes.
bool ClipSprite(const Sprite& s, int32_t& x, int32_t& y, Rect& src) {
    const int32_t w = s.rect.right - s.rect.left, h = s.rect.bottom - s.rect.top;
    src = s.rect;
    if (x > screenWidth || x + w < 0) return false;
    if (y > screenHeight || y + h < 0) return false;
    // The far edge is clipped against what is left after the near edge, so
    // that a picture larger than the back buffer keeps its far side too.
    if (x < 0) {
        src.left = -x;
        x = 0;
    }
    if (x + (src.right - src.left) > screenWidth) src.right = src.left + screenWidth - x;
    if (y < 0) {
        src.top = -y;
        y = 0;
    }
    if (y + (src.bottom - src.top) > screenHeight) src.bottom = src.top + screenHeight - y;
    return true;
}

const Sprite* DrawableSprite(int32_t spriteId) {
    if (spriteId < 0 || spriteId > lastSprite || size_t(spriteId) >= spriteTable.size())
        return nullptr;
    const Sprite& s = spriteTable[size_t(spriteId)];
    if (!s.visible || !s.surface || !backBuffer) return nullptr;
    return &s;
}

} // namespace

void BlitSprite(int32_t spriteId, int16_t x, int16_t y, bool mirrorX, bool mirrorY) {
    const Sprite* s = DrawableSprite(spriteId);
    if (!s) return;
    int32_t dx = x, dy = y;
    Rect src;
    if (!mirrorX && !mirrorY && drawLog) drawLog->push_back({DrawCall::Sprite, spriteId, x, y});
    if (!ClipSprite(*s, dx, dy, src)) return;
    if (!mirrorX && !mirrorY) {
        backBuffer->BltFast(dx, dy, *s->surface, src,
                            DDBLTFAST_WAIT | (s->colorKeyed ? DDBLTFAST_SRCCOLORKEY : 0));
        return;
    }
    // A mirrored picture shows as if mirrored whole and then clipped: the
    // visible part comes from the opposite side of the picture.
    const Rect dst{dx, dy, dx + (src.right - src.left), dy + (src.bottom - src.top)};
    Rect from = src;
    if (mirrorX) {
        from.left = s->rect.right - (src.right - s->rect.left);
        from.right = s->rect.right - (src.left - s->rect.left);
    }
    if (mirrorY) {
        from.top = s->rect.bottom - (src.bottom - s->rect.top);
        from.bottom = s->rect.bottom - (src.top - s->rect.top);
    }
    const int mirror =
        (mirrorX ? DDBLTFX_MIRRORLEFTRIGHT : 0) | (mirrorY ? DDBLTFX_MIRRORUPDOWN : 0);
    backBuffer->BltMirror(dst, *s->surface, from, mirror, true);
}

void BlitSpriteBlended(int32_t spriteId, int16_t x, int16_t y) {
    const Sprite* s = DrawableSprite(spriteId);
    if (!s) return;
    if (drawLog) drawLog->push_back({DrawCall::Blended, spriteId, x, y});
    int32_t dx = x, dy = y;
    Rect src;
    if (!ClipSprite(*s, dx, dy, src)) return;
    const int32_t w = src.right - src.left, h = src.bottom - src.top;
    if (ropBlendSupported) {
        backBuffer->BltOr(Rect{dx, dy, dx + w, dy + h}, *s->surface, src);
    } else {
        // The window system's copy through the two surfaces' device contexts.
        backBuffer->BitBltOr(dx, dy, w, h, *s->surface, src.left, src.top);
    }
}
