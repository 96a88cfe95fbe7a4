// Explosions, the portal and smoke: light for the OR blend, each frame one
// step of the same little simulation so the frames flow into each other.
#include "tools/assets/Art.h"
#include "tools/assets/Shapes.h"

namespace art {

namespace {

// Falls to zero within `margin` pixels of the frame's border.
float Border(V2 p, int w, int h, float margin) {
    float e = std::min(std::min(p.x, w - p.x), std::min(p.y, h - p.y));
    return Smooth(0.5f, margin, e);
}

Rgb Fire(float t) {
    return Ramp({Hex(0x000000), Hex(0x3a0602), Hex(0xa01808), Hex(0xf05010), Hex(0xffa020),
                 Hex(0xffe070), Hex(0xfffff0)},
                t);
}

void Put(Canvas& c, int x, int y, Rgb k) {
    auto cut = [](float v) { return std::max(0.0f, (v - 0.02f) / 0.98f); };
    c.Set(x, y, {cut(k.r), cut(k.g), cut(k.b)});
}

// The OR blend lights a pixel with the bits of both pictures. Smoke keeps to
// a ladder of colours whose display bits each hold all of the rung below
// (0, 1, 3, 7, 15, 31 in each channel), so puffs over each other give the
// brighter of the two instead of a new colour. In-between levels are a grain
// of the two rungs beside them, the same rung in every channel of a pixel.
// `warm` drops green and blue a rung: the brown of smoke lit by fire.
void PutSmoke(Canvas& c, int x, int y, float level, bool warm, uint32_t grain) {
    static const int rungs[] = {0, 1, 3, 7, 15, 31, 63};
    static const float bright[] = {0, 1 / 31.0f, 3 / 31.0f, 7 / 31.0f, 15 / 31.0f, 1};
    int k = 0;
    while (k < 4 && level >= bright[k + 1])
        ++k;
    float frac = Clamp01((level - bright[k]) / (bright[k + 1] - bright[k]));
    if (frac > Hash(x, y, grain)) ++k;
    int r = rungs[k], g = rungs[warm || !k ? k : k + 1], b = rungs[warm ? std::max(0, k - 1) : k];
    // The display keeps the top bits: aim at the middle of each step.
    c.Set(x, y, {(r * 8 + 4) / 255.0f, (g * 4 + 2) / 255.0f, (b * 8 + 4) / 255.0f});
}

} // namespace

Canvas Explosion(int frame) {
    const int size = 56;
    Canvas c(size, size, Backing::Black);
    float t = frame / 4.0f;
    float radius = 11 + 12 * t;
    // The explosion is drawn at the corner of what blew up: its heart sits
    // on a saucer's body, 12 pixels down, and the blast spreads sideways
    // and sinks from there rather than climbing off the top of the frame.
    V2 centre{28, 12};
    float up = std::min(radius, 11.5f), down = radius * (1 + 0.5f * t);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            V2 d = p - centre;
            // The top of the blast is ragged, not cut straight.
            float rag = 0.75f + 0.5f * Fbm(p.x / 5 + t * 2, 3.5f, 808, 3);
            V2 q{d.x / radius, d.y / (d.y < 0 ? up * rag : down)};
            float r = Len(q);
            // Billows that travel outwards with the front.
            float n = Fbm(q.x * 2.6f + 5, q.y * 2.6f + 5, 1234, 4);
            float n2 = Fbm(q.x * 5 + t * 1.5f, q.y * 5 - t, 4321, 3);
            float front = 1 - r + 0.5f * (n - 0.5f);
            // Hot at the heart, cooling outwards and over time.
            float heat = Smooth(-0.05f, 0.9f, front) * (1.15f - 0.75f * t) +
                         0.35f * (n - 0.5f) * Smooth(-0.1f, 0.3f, front);
            // Later frames tear apart from the centre outwards.
            float tear = Smooth(0.2f, 0.6f, n2 + 1.05f - 1.25f * t - 0.5f * (1 - r));
            float v = heat * (t > 0.3f ? 0.3f + 0.7f * tear : 1.0f);
            v = std::max(v, Smooth(0.0f, 0.4f, front) * (0.55f - 0.3f * t) * (0.6f + n2 * 0.6f));
            v *= Border(p, size, size, 4);
            Put(c, x, y, Fire(Clamp01(v)));
        }
    return c;
}

Canvas Portal(int frame) {
    const int size = 128;
    Canvas c(size, size, Backing::Black);
    const int arms = 5;
    // Images 0 and 1 open the portal, small and growing; 2, 3 and 4 are the
    // open vortex, turning by one arm's spacing over the three so that the
    // entrance can cycle them; 5 carries the turn on.
    const float scale[6] = {0.34f, 0.68f, 1, 1, 1, 1};
    const float s = scale[frame];
    float turn = (frame - 2) * (2 * kPi / arms) / 3;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p = V2{x + 0.5f - 64, y + 0.5f - 64} * (1 / s);
            float r = Len(p);
            float a = std::atan2(p.y, p.x);
            float spiral = a - turn + r * 0.075f;
            float armLight = 0.5f + 0.5f * std::sin(arms * spiral);
            float u = (spiral / (2 * kPi) + 1) * arms * 4;
            float n = Fbm(u, r / 9, 99, 3, arms * 4);
            float ring = std::exp(-std::pow((r - 38) / 15, 2));
            float core = std::exp(-std::pow(r / 13, 2)) * 0.55f;
            float lip = std::exp(-std::pow((r - 50) / 4.5f, 2)) * 0.4f;
            float v =
                ring * (0.35f + 0.75f * armLight * (0.6f + 0.8f * n)) + lip * (0.5f + n) + core;
            // A portal still opening burns brighter at its heart.
            v *= 1 + 0.35f * (1 - s);
            v *= Border(V2{x + 0.5f, y + 0.5f}, size, size, 10);
            Rgb k = Ramp({Hex(0x000000), Hex(0x1a0850), Hex(0x5a1ad0), Hex(0x3aa8ff), Hex(0x9ff8ff),
                          Hex(0xffffff)},
                         Clamp01(v * 0.95f));
            Put(c, x, y, k);
        }
    return c;
}

Canvas Smoke(int frame) {
    const int size = 16 + (48 * frame + 5) / 11 / 2 * 2;
    Canvas c(size, size, Backing::Black);
    float t = frame / 11.0f;
    float half = size / 2.0f;
    // A puff that swells to fill its frame, so that neighbouring puffs run
    // together into one haze; it leans to one side, drifts up and away and
    // thins into wisps as it goes, from a fire-lit brown to a cold grey.
    V2 drift{0.12f * t, -0.16f * t};
    const struct {
        V2 at;
        float r;
    } lumps[] = {{{-0.28f, 0.12f}, 0.52f},
                 {{0.22f, -0.18f}, 0.46f},
                 {{0.3f, 0.3f}, 0.38f},
                 {{-0.1f, -0.38f}, 0.34f}};
    float level = 0.72f - 0.34f * t;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            V2 q = (p - V2{half, half}) * (1 / half) - drift;
            // The lumps spread apart as the puff grows.
            float d = 1e9f;
            for (const auto& l : lumps)
                d = std::min(d, Len(q - l.at * (0.8f + 0.4f * t)) - l.r * (0.9f + 0.25f * t));
            float n = Fbm(q.x * 2.4f + 3 + t * 0.8f, q.y * 2.4f + 3 - t * 1.2f, 555, 4);
            float body = Smooth(0.35f, -0.25f, d + 0.55f * (0.5f - n));
            float wisps = Smooth(0.2f + 0.45f * t, 0.75f, n);
            // Round at the edge of its frame, so the haze has no corners.
            float edge = 1 - Smooth(0.62f, 1.0f, Len(p - V2{half, half}) / half);
            // Soft inside, so that six puffs side by side read as one cloud
            // rather than six copies of the same lumps.
            float v = body * (0.72f + 0.28f * wisps) * level * edge * Border(p, size, size, 3.5f);
            PutSmoke(c, x, y, v * 0.42f, frame < 4, 900u + frame);
        }
    return c;
}

} // namespace art
