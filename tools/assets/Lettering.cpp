// The font picture and the sheet's small labels.
#include "tools/assets/Art.h"
#include "tools/assets/Glyphs.h"
#include "tools/assets/Shapes.h"

namespace art {

namespace {

using Grid = std::vector<std::vector<uint8_t>>;

Grid FromRows(const std::vector<std::string>& rows) {
    // The first row sets the width for the whole grid, so no later row may be longer than it.
    Grid g(rows.size(), std::vector<uint8_t>(rows.empty() ? 0 : rows[0].size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            g[y][x] = rows[y][x] == '#';
    return g;
}

// Doubles a grid, rounding its diagonals (the classic EPX rule).
Grid Scale2x(const Grid& g) {
    int h = static_cast<int>(g.size()), w = h ? static_cast<int>(g[0].size()) : 0;
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : g[y][x]; };
    Grid out(2 * h, std::vector<uint8_t>(2 * w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Above, right, left and below. A quarter of the doubled pixel takes the value of the
            // two neighbours touching it when they agree and each differs from the one opposite.
            // An empty pixel with a and c set, b and d clear, gets only its top left quarter
            // filled, which turns a stair step into a slope.
            uint8_t p = g[y][x], a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y),
                    d = at(x, y + 1);
            uint8_t e1 = p, e2 = p, e3 = p, e4 = p;
            if (c == a && c != d && a != b) e1 = a;
            if (a == b && a != c && b != d) e2 = b;
            if (d == c && d != b && c != a) e3 = c;
            if (b == d && b != a && d != c) e4 = d;
            out[2 * y][2 * x] = e1;
            out[2 * y][2 * x + 1] = e2;
            out[2 * y + 1][2 * x] = e3;
            out[2 * y + 1][2 * x + 1] = e4;
        }
    return out;
}

struct FontStyle {
    std::vector<Rgb> ramp; // top to bottom
    Rgb outline;
};

void DrawGlyph(Canvas& c, int cellX, int cellY, char ch, const FontStyle& st) {
    const auto& fine = FineRows(ch);
    const auto& rows = GlyphRows(ch);
    if (rows.empty()) return;
    // Either way the grid is 14 rows high: a 7-row design doubled, or a fine one as it stands.
    // Starting one row down leaves the 16-pixel cell a row above and a row below for the outline.
    Grid g = fine.empty() ? Scale2x(FromRows(rows)) : FromRows(fine);
    int gh = static_cast<int>(g.size()), gw = static_cast<int>(g[0].size());
    int ox = cellX + (16 - gw) / 2, oy = cellY + 1;
    auto on = [&](int x, int y) { return x >= 0 && y >= 0 && x < gw && y < gh && g[y][x]; };
    // Runs one pixel past the grid on all sides, since the outline lies outside the letter.
    for (int y = -1; y <= gh; ++y)
        for (int x = -1; x <= gw; ++x) {
            int px = ox + x, py = oy + y;
            if (on(x, y)) {
                Rgb k = Ramp(st.ramp, y / float(gh - 1));
                // The first match wins: a corner pixel open both above and to the right is lit,
                // not darkened.
                if (!on(x, y - 1))
                    k = Mix(k, Rgb{1, 1, 1}, 0.45f); // lit top edge
                else if (!on(x, y + 1))
                    k = k * 0.72f; // shaded underside
                else if (!on(x + 1, y))
                    k = k * 0.86f; // right flank
                c.Set(px, py, k);
                continue;
            }
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near |= on(x + dx, y + dy);
            if (near) c.Set(px, py, st.outline);
        }
}

} // namespace

Canvas Font() {
    // 26 cells of 16 pixels across. Each style takes 32 rows: letters in the upper 16, then the
    // ten digits and, from x = 160, the six signs in the lower 16.
    Canvas c(416, 64, Backing::Keyed);
    const FontStyle styles[2] = {
        {{Hex(0xffffff), Hex(0xe0fbff), Hex(0x8ff0ff), Hex(0x2ec8f0)}, Hex(0x081838)},
        {{Hex(0xfff6b0), Hex(0xffd84a), Hex(0xf0a018), Hex(0xb86408)}, Hex(0x2a1402)},
    };
    const std::string signs = "?!._,:";
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 26; ++i)
            DrawGlyph(c, 16 * i, 32 * s, static_cast<char>('A' + i), styles[s]);
        for (int i = 0; i < 10; ++i)
            DrawGlyph(c, 16 * i, 32 * s + 16, static_cast<char>('0' + i), styles[s]);
        for (int i = 0; i < 6; ++i)
            DrawGlyph(c, 160 + 16 * i, 32 * s + 16, signs[i], styles[s]);
    }
    return c;
}

// Draws the 7-row designs at their own size, without outline or shading, and drops pixels that
// fall off the canvas.
void DrawLabel(Canvas& c, int x, int y, const std::string& text, Rgb colour) {
    for (char ch : text) {
        const auto& rows = GlyphRows(ch);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t k = 0; k < rows[r].size(); ++k) {
                int px = x + static_cast<int>(k), py = y + static_cast<int>(r);
                if (rows[r][k] == '#' && px >= 0 && py >= 0 && px < c.w && py < c.h)
                    c.Set(px, py, colour);
            }
        // Letters advance by their own width plus one pixel of space; a character without a design
        // leaves a gap of 5.
        x += rows.empty() ? 5 : static_cast<int>(rows[0].size()) + 1;
    }
}

} // namespace art
