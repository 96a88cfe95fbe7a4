// The game's letters, designed as small grids, and the drawing of text.
#pragma once

#include "tools/assets/Canvas.h"

#include <string>
#include <vector>

namespace art {

// Rows of '#' and '.', 7 rows; empty for a character without a design.
const std::vector<std::string>& GlyphRows(char c);
// The few letters the font draws from a finer design, 14 rows at its own
// scale, where doubling the 7-row one would not do: V with converging
// strokes (so VEGA never reads UEGA), M and W narrow enough to leave a pixel
// of space in their cells. Empty for the others.
const std::vector<std::string>& FineRows(char c);

// Draws text with the font picture's cells (16 pixels a character), style
// 0 or 1, onto a keyed or opaque canvas.
void DrawText(Canvas& c, const Canvas& font, int x, int y, const std::string& text, int style);
// x that centres text of n characters in a width.
inline int Centred(int width, const std::string& text) {
    return (width - 16 * static_cast<int>(text.size())) / 2;
}

// The ZORVANE logo: distance in pixels at (x, y) for letters of `unit`
// pixels per design unit across and `unit` * `tall` down, from `origin`.
float LogoDistance(float x, float y, float unit, float tall, float originX, float originY);
// Width of the logo in design units.
constexpr float kLogoUnits = 7 * 6 + 6 * 1.2f + 1.5f;

} // namespace art
