// The game's RGB565 picture into the window's own pixels, in the window's
// format, scaled as it is converted: no renderer, no texture, no OpenGL
// context, and only the rows that changed are converted and sent. Works on
// any SDL surface, so that it is tested without a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace sdl_host {

// The window's pixel of each RGB565 value, for the window's format (each
// channel widened by repeating its top bits, so white stays white). SDL maps
// a colour into a format of 2 or 4 bytes a pixel by shifting each channel
// into place and ORing them, and widening ORs a channel's top bits into its
// bottom ones, so a value's pixel is the OR of a part for its high byte and
// a part for its low byte: two tables of 256, made once for the format.
extern uint32_t nativeHigh[256], nativeLow[256];
inline uint32_t NativeOf(uint16_t v) {
    return nativeHigh[v >> 8] | nativeLow[v & 0xFF];
}
void MakeNativeTable(const SDL_PixelFormat& f);

// Where the picture lies in a window of w x h: whole pixels in the window
// (--scale); scaled to fit, aspect kept, in full screen or in a window too
// small for it; centred, with black bars around.
SDL_Rect PicturePlace(int w, int h, int pw, int ph, bool fullScreen);

// The next frame converts and sends everything (a new window, its size
// changed, uncovered, or a frame that failed).
extern bool showAll;
// Notes what of each row of the picture differs from what the window shows,
// and takes it over; false when nothing does. A picture of a size not shown
// before is all changed and taken over by KeepShownPicture.
bool NoteChangedRows(const uint16_t* pixels, int width, int height, int pitch);
// Takes the picture just put on the screen as the one shown, when it is of a
// size not shown before (the first frame): after the frame is sent, since the
// frame itself does not need it.
void KeepShownPicture(const uint16_t* pixels, int width, int height, int pitch);
// Converts the changed rows of the picture into the place in dst (of 2 or 4
// bytes a pixel), nearest neighbour, a row that repeats the one above copied;
// the rows written are ChangedBands(). Unscaled, only the changed stretch of
// a row is converted and sent.
void ConvertPicture(const uint16_t* pixels, int pw, int ph, int pitch, SDL_Surface& dst,
                    const SDL_Rect& place);
// The window's rows written by the last ConvertPicture, a band for each run.
const std::vector<SDL_Rect>& ChangedBands();
// ZORVANE_CHECK_PRESENT=1: after every frame the whole place is compared with
// a conversion of the whole picture, and a difference ends the program (for
// the tests of the window).
void CheckPicture(const uint16_t* pixels, int pw, int ph, int pitch, const SDL_Surface& dst,
                  const SDL_Rect& place);

} // namespace sdl_host
