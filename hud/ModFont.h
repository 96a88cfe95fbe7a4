// The bitmap font: 16 x 16 cells cut from fonte.bmp, one 32-pixel band per
// style (letters on top, digits and signs below), and the HUD.
#pragma once

#include "platform/Surface.h"

#include <cstdint>
#include <string>

// Sprite id of fonte.bmp (keyed, not drawable by BlitSprite).
extern int32_t fontSprite;

// Loads fonte.bmp from data.lib into fontSprite.
void LoadFont();
// The cell of character `c` in band `style`; a space or a character without
// a cell gives the one transparent pixel (0, 0)-(1, 1).
Rect GetGlyphRect(char c, int32_t style);
// Draws `text` with its first cell's top-left corner at (x, y); when
// `centred`, x is ignored and the text is centred across the screen. A cell
// that would cross an edge of the back buffer is left out.
void DrawText(int16_t x, int16_t y, const std::string& text, bool centred, int32_t style);
// `value` with at least `digits` digits, zero-padded ("00000000"); a
// negative value's minus sign stands in front of the padding.
std::string FormatNumber(int32_t value, int digits);
// The HUD: stage, score and the best score of the table.
void DrawHud();
