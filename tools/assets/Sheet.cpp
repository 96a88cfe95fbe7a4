// The contact sheet: every picture on one page, labelled with its entry name.
#include "tools/assets/Sheet.h"

#include "tools/assets/Art.h"

#include <algorithm>

namespace art {

// Works in two passes, because the sheet's height is known only once every picture has a place.
// The entries of `places` match `pictures` by index.
Canvas ContactSheet(const std::vector<Picture>& pictures) {
    const int width = 1320, pad = 10, labelH = 12;
    struct Place {
        int x, y, zoom;
    };
    std::vector<Place> places;
    int x = pad, y = pad, rowH = 0;
    for (const Picture& p : pictures) {
        // Small pictures are shown twice their size, so they can be judged.
        int zoom = p.canvas.w <= 100 && p.canvas.h <= 100 ? 2 : 1;
        // A cell is at least 7 pixels wide per letter of the name, so a long label under a narrow
        // picture stays clear of its neighbour.
        int w = std::max(p.canvas.w * zoom, static_cast<int>(p.name.size()) * 7);
        int h = p.canvas.h * zoom + labelH;
        // Starts a new row below the tallest cell of the current one; rowH then restarts so that
        // an earlier tall picture does not stretch later rows.
        if (x + w + pad > width) {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        places.push_back({x, y, zoom});
        x += w + pad;
        rowH = std::max(rowH, h);
    }
    // Here y is still the top of the last row, so that row's height has to be added.
    Canvas sheet(width, y + rowH + pad, Backing::Opaque);
    for (Rgb& k : sheet.px)
        k = Hex(0x1c1f24);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Canvas& c = pictures[i].canvas;
        const Place& at = places[i];
        for (int yy = 0; yy < c.h * at.zoom; ++yy)
            for (int xx = 0; xx < c.w * at.zoom; ++xx) {
                int sx = xx / at.zoom, sy = yy / at.zoom;
                // The key shows as a checkerboard.
                bool clear = c.backing == Backing::Keyed && !c.solid[sy * c.w + sx];
                Rgb k = clear ? (((xx / 4 + yy / 4) & 1) ? Hex(0x3a3f48) : Hex(0x2c3038))
                              : c.At(sx, sy);
                // Unset pixels of a glow picture are shown as black, the colour that adds no
                // light.
                if (!c.solid[sy * c.w + sx] && c.backing == Backing::Black) k = {};
                sheet.Set(at.x + xx, at.y + yy, k);
            }
        DrawLabel(sheet, at.x, at.y + c.h * at.zoom + 3, pictures[i].name, Hex(0xc8d0dc));
    }
    return sheet;
}

} // namespace art
