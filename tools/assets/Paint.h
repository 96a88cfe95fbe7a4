// Painting solids: a silhouette (a distance function in design units) and
// a colour function, sampled at pixel centres with a hard edge and a
// one-pixel dark outline, or supersampled into an RGBA image for icons.
#pragma once

#include "tools/assets/Shapes.h"

#include <cstdint>
#include <vector>

namespace art {

// Paints into `c` with design point = (pixel centre - origin) / scale.
template <class Sdf, class Col>
void PaintSolid(Canvas& c, Sdf sdf, Col col, float scale = 1, V2 origin = {0, 0}) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            V2 p{(x + 0.5f - origin.x) / scale, (y + 0.5f - origin.y) / scale};
            float d = sdf(p) * scale;
            if (d >= 0) continue;
            Rgb k = col(p);
            c.Set(x, y, d > -1 ? Outline(k) : k);
        }
}

// Supersampled RGBA (straight alpha), for the desktop icons.
template <class Sdf, class Col>
std::vector<uint8_t> PaintSolidRgba(int w, int h, Sdf sdf, Col col, float scale, V2 origin) {
    const int n = 4;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            int hits = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    V2 p{(x + (sx + 0.5f) / n - origin.x) / scale,
                         (y + (sy + 0.5f) / n - origin.y) / scale};
                    float d = sdf(p) * scale;
                    if (d >= 0) continue;
                    Rgb k = col(p);
                    float edge = std::max(1.0f, scale * 0.6f);
                    sum = sum + (d > -edge ? Outline(k) : k);
                    ++hits;
                }
            if (!hits) continue;
            Rgb k = sum * (1.0f / hits);
            uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 4];
            o[0] = static_cast<uint8_t>(Clamp01(k.r) * 255 + 0.5f);
            o[1] = static_cast<uint8_t>(Clamp01(k.g) * 255 + 0.5f);
            o[2] = static_cast<uint8_t>(Clamp01(k.b) * 255 + 0.5f);
            o[3] = static_cast<uint8_t>(hits * 255 / (n * n));
        }
    return out;
}

// Lit colour of one part: its own distance gives the bevel.
template <class Sdf> Rgb ShadePart(const Material& m, Sdf sdf, V2 p, float bevel) {
    return Shade(m, BevelNormal(sdf(p), Gradient(sdf, p), bevel));
}

} // namespace art
