// DirectDraw: the display, its surfaces and the sprite table; presentation,
// pacing waits and the frame-rate readout; the sprite blitter.
#pragma once

#include "platform/Surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Sprite {
    Rect rect;                        // always (0, 0, width, height)
    std::unique_ptr<Surface> surface; // null when the picture failed to load
    int16_t colorKeyed;
    int16_t visible;
    int32_t width;
    int32_t height;
};

// ---- display state ----
extern std::unique_ptr<Surface> backBuffer;
extern int16_t screenWidth, screenHeight, screenBpp;
extern bool displayFullScreen;
extern bool ropBlendSupported;
extern std::vector<Sprite> spriteTable;
extern int32_t lastSprite;

// ---- frame-rate state ----
extern int16_t frameCounter;
extern int32_t fpsLastTime;
extern int32_t framesPerSecond;

// ---- display modes and surfaces ----
// Sizes, centres and shows the main window "Zorvane" (it stands in for both
// Form1 and its picture area Picture1), then pumps its messages once.
void ShowMainWindow(bool fullScreen);
// Opens the display into the main window; windowed, the back buffer is the
// drawing area's size (640 x 480).
void InitFullScreen(int16_t width, int16_t height, int16_t bitsPerPixel, bool twoBackBuffers);
void InitWindowed(int16_t width, int16_t height);
void CloseFullScreen();
void CloseWindowed();
// Closes the display by its current mode (the error exits use this).
void CloseDisplay();
std::unique_ptr<Surface> CreateSurface(int16_t width, int16_t height);

// ---- presentation ----
// Pumps window messages: a close request throws WindowClosed.
void PumpMessages();
// Shows the back buffer: pumps messages (or, with showFps, draws the
// frame-rate readout instead), optionally waits for the vertical blank, then
// presents; full screen, a lost surface is restored and its frame dropped.
void PresentFrame(bool showFps, bool waitForVerticalBlank);
// Returns once more than ms milliseconds have passed; handles no messages.
void Delay(int32_t ms);
// Colours are 0x00BBGGRR (red in the low byte); size is in points. A failure
// is an error exit.
void DrawShadowText(int16_t x, int16_t y, const std::string& text, int32_t color, int16_t size,
                    bool bold, bool italic, bool shadow, int32_t shadowColor);

// ---- sprite blitter ----
void BlitSprite(int32_t spriteId, int16_t x, int16_t y, bool mirrorX, bool mirrorY);
void BlitSpriteBlended(int32_t spriteId, int16_t x, int16_t y);

// ---- looking back at what was drawn and shown (tests, benchmarks) ----
// While on (off at start), PresentFrame keeps a digest of every frame it
// hands to the host, in order; turning it on forgets the earlier ones.
void KeepFrameDigests(bool on);
const std::vector<uint64_t>& FrameDigests();
// A 64-bit digest of w x h pixels, `pitch` apart: two pictures that differ
// in one pixel never share it.
uint64_t PictureDigest(const uint16_t* pixels, int32_t w, int32_t h, int32_t pitch);

// One drawing call of a frame, as the benchmarks replay it.
struct DrawCall {
    enum Kind : uint8_t { Sprite, Blended, Glyph, Present };
    Kind kind;
    int32_t id; // the sprite; for a glyph, style * 256 + the character's code
    int16_t x, y;
};
// While not null, BlitSprite (unmirrored), BlitSpriteBlended, the font's
// glyph copies and PresentFrame append what they do here.
extern std::vector<DrawCall>* drawLog;
