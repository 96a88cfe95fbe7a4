// The player's bolt and the enemy projectiles.
#include "tools/assets/Art.h"
#include "tools/assets/Paint.h"

#include <algorithm>

namespace art {

namespace {

// Glow pictures are drawn by the OR blend: every pixel is light added to
// the background, so they fade to exact black towards their borders.
template <class F> Canvas Glow(int w, int h, float margin, F light) {
    Canvas c(w, h, Backing::Black);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float edge = std::min({x + 0.5f, w - x - 0.5f, y + 0.5f, h - y - 0.5f});
            Rgb k = light(V2{x + 0.5f, y + 0.5f}) * Smooth(0.5f, margin, edge);
            // Cut the faintest light so the frame's border is exactly black.
            auto cut = [](float v) { return std::max(0.0f, (v - 0.035f) / 0.965f); };
            c.Set(x, y, {cut(k.r), cut(k.g), cut(k.b)});
        }
    return c;
}

// Bright core to saturated colour to dark edge, by a 0..1 intensity.
Rgb Energy(float i, Rgb hot, Rgb mid, Rgb edge) {
    i = Clamp01(i);
    if (i > 0.66f) return Mix(mid, hot, (i - 0.66f) / 0.34f);
    if (i > 0.25f) return Mix(edge, mid, (i - 0.25f) / 0.41f);
    return edge * (i / 0.25f);
}

float MissileBody(V2 p, bool heavy) {
    float r = heavy ? 7.2f : 5.6f, bottom = heavy ? 56.0f : 40.0f;
    return Capsule(p, {19.5f, 12}, {19.5f, bottom}, r);
}
float MissileNose(V2 p, bool heavy) {
    float r = heavy ? 7.2f : 5.6f, top = heavy ? 56.0f : 40.0f, tip = heavy ? 69.5f : 51.5f;
    return MirroredPolygon(p, 19.5f,
                           {{19.5f, tip},
                            {19.5f + r * 0.55f, tip - 4},
                            {19.5f + r, top},
                            {19.5f + r, top - 2},
                            {19.5f, top - 2}});
}
float MissileFins(V2 p, bool heavy) {
    // Swept back from the nose: the tips reach up and out at the tail.
    V2 f = Fold(p, 19.5f);
    if (heavy) return Polygon(f, {{24, 9}, {31, 5}, {37, 1}, {38, 5}, {36.5f, 20}, {25, 30}});
    return Polygon(f, {{23, 8}, {29, 5}, {35, 1.5f}, {36, 5}, {34.5f, 16}, {24, 24}});
}
float MissileFlame(V2 p, bool heavy) {
    float r = heavy ? 4.4f : 3.4f;
    return Ellipse(p, {19.5f, 5.2f}, r, 5.0f);
}

} // namespace

Canvas Shot() {
    return Glow(9, 22, 1.6f, [](V2 p) {
        float d = Segment(p, {4.5f, 4.5f}, {4.5f, 17.5f});
        float core = std::exp(-d * d / 2.2f);
        float halo = std::exp(-d * d / 9.0f) * 0.55f;
        // Brighter at the head, the tail cooling.
        float head = 0.7f + 0.3f * Clamp01((20 - p.y) / 14);
        return Energy((core + halo) * head, Hex(0xffffff), Hex(0x5cf2ff), Hex(0x0a4ad8));
    });
}

Canvas Missile(bool heavy) {
    Canvas c(39, heavy ? 71 : 53, Backing::Keyed);
    const Material body{
        heavy ? Hex(0x6b737e) : Hex(0x8e9a6a), Hex(0xffc070), 0.3f, 0.6f, 22, 0.55f};
    const Material armour{Hex(0x4a515c), Hex(0xffc070), 0.3f, 0.7f, 26, 0.6f};
    const Material nose{heavy ? Hex(0x3a3f48) : Hex(0xc43a2a), Hex(0xffc070), 0.3f, 0.8f, 26, 0.5f};
    const Material fin{heavy ? Hex(0x454b55) : Hex(0x5c6a3e), Hex(0xffc070), 0.3f, 0.4f, 16, 0.5f};
    auto sil = [&](V2 p) {
        float d = Union(MissileBody(p, heavy), MissileNose(p, heavy));
        d = Union(d, MissileFins(p, heavy));
        return Union(d, MissileFlame(p, heavy));
    };
    auto col = [&](V2 p) {
        if (MissileFlame(p, heavy) < 0 && p.y < 7.5f) {
            float t = Clamp01(Len(V2{(p.x - 19.5f) * 1.4f, p.y - 7.5f}) / 6.5f);
            return Ramp({Hex(0xfffce0), Hex(0xffd040), Hex(0xff6a10), Hex(0x9a2a08)}, t);
        }
        auto bodyD = [&](V2 q) { return MissileBody(q, heavy); };
        if (MissileNose(p, heavy) < 0) {
            Rgb k = ShadePart(
                nose,
                [&](V2 q) {
                    return Circle(q, {19.5f, heavy ? 60.0f : 43.0f}, heavy ? 10.0f : 8.0f);
                },
                p, 6);
            if (heavy && p.y > 65) k = Hex(0xe04030);
            return k;
        }
        if (MissileBody(p, heavy) < 0) {
            if (!heavy) {
                Rgb k = ShadePart(body, bodyD, p, 5.6f);
                // Hazard band, seams and a stencilled dot.
                if (p.y > 30 && p.y < 35) {
                    bool stripe = static_cast<int>(std::floor((p.x + p.y) / 2.5f)) % 2 == 0;
                    Material m = body;
                    m.base = stripe ? Hex(0xf0c020) : Hex(0x222222);
                    k = ShadePart(m, bodyD, p, 5.6f);
                }
                if (std::fabs(p.y - 20) < 0.5f || std::fabs(p.y - 38) < 0.5f) k = k * 0.55f;
                return k;
            }
            // Heavy: overlapping armour plates with rivets.
            float local = std::fmod(p.y - 10, 9.0f);
            Material m = local < 7 ? armour : body;
            Rgb k = ShadePart(m, bodyD, p, 7.2f);
            if (local < 0.8f) k = k * 1.25f; // the plate's lit lip
            if (local > 7.6f) k = k * 0.45f; // its shadowed gap
            if (local > 2.5f && local < 4.5f && std::fabs(std::fabs(p.x - 19.5f) - 4.2f) < 1.0f)
                k = Mix(k, Hex(0xd8dde4), 0.7f); // rivets
            if (p.y > 44 && p.y < 48) k = Mix(k, Hex(0xb02a20), 0.7f);
            return k;
        }
        Rgb k = ShadePart(
            fin, [&](V2 q) { return MissileFins(q, heavy); }, p, 2.0f);
        if (std::fabs(Fold(p, 19.5f).x - 30) < 0.45f) k = k * 0.6f;
        return k;
    };
    PaintSolid(c, sil, col);
    return c;
}

Canvas RedBall() {
    Canvas c(25, 24, Backing::Keyed);
    V2 centre{12.5f, 12};
    auto sil = [&](V2 p) {
        float a = std::atan2(p.y - centre.y, p.x - centre.x);
        return Circle(p, centre, 10.2f + 0.9f * std::sin(5 * a));
    };
    auto col = [&](V2 p) {
        V2 q = p - centre;
        float r = Len(q) / 11.0f;
        float a = std::atan2(q.y, q.x);
        float swirl = Fbm(a * 2.0f + r * 5, r * 4, 77, 3);
        float i = 1.05f - r * 1.1f + 0.35f * (swirl - 0.5f);
        Rgb k = Energy(i, Hex(0xfff4d0), Hex(0xff3a20), Hex(0x5a0408));
        // A bright highlight towards the key light.
        float s = Circle(p, {9.5f, 8.5f}, 2.4f);
        if (s < 0) k = Mix(k, Hex(0xffffff), Clamp01(-s / 2.4f + 0.3f));
        return k;
    };
    PaintSolid(c, sil, col);
    return c;
}

Canvas Mine(bool lit) {
    Canvas c(36, 35, Backing::Keyed);
    V2 centre{18, 17.5f};
    auto spikes = [&](V2 p) {
        V2 q = p - centre;
        float a = std::atan2(q.y, q.x) + kPi / 8;
        float sector = kPi / 4;
        a = std::fmod(a + 4 * kPi, sector) - sector / 2;
        V2 r = Rot({Len(q), 0}, a);
        return Polygon(r, {{8, -2.6f}, {16.3f, -0.45f}, {16.3f, 0.45f}, {8, 2.6f}});
    };
    auto body = [&](V2 p) { return Circle(p, centre, 10); };
    auto light = [&](V2 p) { return Circle(p, centre, 3.6f); };
    const Material metal{Hex(0x59606b), Hex(0xff8060), 0.3f, 0.7f, 24, 0.6f};
    const Material spike{Hex(0x8b929c), Hex(0xff8060), 0.3f, 0.8f, 30, 0.5f};
    auto sil = [&](V2 p) { return Union(body(p), spikes(p)); };
    auto col = [&](V2 p) {
        if (light(p) < 0) {
            float t = Clamp01(Len(p - V2{17, 16.5f}) / 3.6f);
            return lit ? Ramp({Hex(0xffffff), Hex(0xff6040), Hex(0xd0100a)}, t)
                       : Ramp({Hex(0x8a4040), Hex(0x501010), Hex(0x2a0606)}, t);
        }
        if (body(p) < 0) {
            Rgb k = ShadePart(metal, body, p, 7);
            float ring = std::fabs(Circle(p, centre, 6.2f));
            if (ring < 0.55f) k = k * 0.5f;
            // Bolts around the light, lit red when the mine blinks.
            for (int i = 0; i < 4; ++i) {
                V2 b = centre + Rot({6.2f, 0}, i * kPi / 2 + kPi / 4);
                if (Circle(p, b, 1.1f) < 0) return lit ? Hex(0xff7050) : Hex(0x9aa0a8);
            }
            if (lit) k = k + Hex(0x5a0a04) * Clamp01(1 - Len(p - centre) / 10);
            return k * (0.9f + 0.15f * Fbm(p.x / 3, p.y / 3, 31, 2));
        }
        return ShadePart(spike, spikes, p, 2.2f);
    };
    PaintSolid(c, sil, col);
    return c;
}

Canvas Yellow(int fade) {
    const float level[] = {1.0f, 0.62f, 0.36f};
    float k = level[fade];
    return Glow(19, 21, 3.0f, [k](V2 p) {
        V2 q{(p.x - 9.5f) / 1.0f, (p.y - 11.0f) / 1.1f};
        float d = Len(q);
        float core = std::exp(-d * d / 8.0f);
        float halo = std::exp(-d * d / 28.0f) * 0.5f;
        float a = std::atan2(q.y, q.x);
        float flicker = 0.85f + 0.15f * std::sin(6 * a);
        return Energy((core + halo * flicker) * k * 1.1f, Hex(0xffffe8), Hex(0xffd21a),
                      Hex(0x8a3a00)) *
               std::min(1.0f, k * 1.4f);
    });
}

} // namespace art
