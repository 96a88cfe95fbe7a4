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

} // namespace

Canvas Explosion(int frame) {
    const int size = 56;
    Canvas c(size, size, Backing::Black);
    float t = frame / 4.0f;
    float radius = 11 + 15 * t;
    V2 centre{28, 28};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            V2 q = (p - centre) * (1 / radius);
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
    // Six frames turn the ring by one arm's spacing, so frame 6 would be frame 0.
    float turn = frame * (2 * kPi / arms) / 6;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p{x + 0.5f - 64, y + 0.5f - 64};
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
    float level = 1.0f - 0.62f * t;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            V2 q = (p - V2{half, half}) * (1 / half);
            float r = Len(q);
            // The same lumps, growing with the puff, thinning as it spreads.
            float n = Fbm(q.x * 2.2f + 3, q.y * 2.2f + 3 + t * 0.6f, 555, 4);
            float body = Smooth(1.0f, 0.35f, r + 0.5f * (0.5f - n));
            float wisps = Smooth(0.35f + 0.35f * t, 0.8f, n);
            float v = body * (0.6f + 0.4f * wisps) * level * Border(p, size, size, 2.5f);
            Rgb k = Mix(Hex(0x5a5e66), Hex(0xd8dadf), Clamp01(n * 1.3f - 0.2f)) * (v * 1.25f);
            Put(c, x, y, k);
        }
    return c;
}

} // namespace art
