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

// The missiles fall nose first. Tail fins reach the top corners of the box,
// the exhaust its top edge and canards by the nose its sides, so whatever
// the box touches, the missile touches. The heavy one has strakes along its
// longer body too.
float MissileBody(V2 p, bool heavy) {
    float r = heavy ? 7.4f : 6.4f, bottom = heavy ? 56.0f : 40.0f;
    return Capsule(p, {19.5f, 11}, {19.5f, bottom}, r);
}
float MissileNose(V2 p, bool heavy) {
    float r = heavy ? 7.4f : 6.4f, top = heavy ? 56.0f : 40.0f, tip = heavy ? 70.6f : 52.6f;
    return MirroredPolygon(p, 19.5f,
                           {{19.5f, tip},
                            {19.5f + r * 0.55f, tip - 4},
                            {19.5f + r, top},
                            {19.5f + r, top - 2},
                            {19.5f, top - 2}});
}
float MissileFins(V2 p, bool heavy) {
    V2 f = Fold(p, 19.5f);
    // Swept back from the body: the tips reach up and out at the tail.
    float tail = Polygon(f, {{24, 15}, {32, 6}, {38.7f, 0.4f}, {38.7f, 8}, {36, 20}, {25, 29}});
    // Canards by the nose.
    float n = heavy ? 18 : 0;
    float canard =
        Polygon(f, {{25, 34 + n}, {35, 40 + n}, {38.7f, 46 + n}, {34, 46.5f + n}, {25, 43 + n}});
    float d = Union(tail, canard);
    if (heavy) d = Union(d, Polygon(f, {{26, 26}, {36.5f, 36}, {36.5f, 42}, {26, 48}}));
    return d;
}
float MissileFlame(V2 p, bool heavy) {
    float r = heavy ? 6.2f : 5.4f;
    return Ellipse(p, {19.5f, 5.0f}, r, 5.2f);
}

} // namespace

Canvas Shot() {
    // A fat plasma bolt: a white-hot head, a cyan body and a blue sheath
    // that fills the bolt's box right up to its black rim.
    return Glow(9, 22, 1.0f, [](V2 p) {
        float d = Segment(p, {4.5f, 4.2f}, {4.5f, 17.6f});
        float core = std::exp(-d * d / 1.6f);
        float sheath = 0.62f * (1 - Smooth(2.6f, 4.4f, d)) + 0.2f * std::exp(-d * d / 6.0f);
        // Brightest at the head, the tail cooling.
        float head = 0.75f + 0.35f * Clamp01((18 - p.y) / 14);
        return Energy((core * 1.1f + sheath) * head, Hex(0xffffff), Hex(0x5cf2ff), Hex(0x0a4ad8));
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
            float t = Clamp01(Len(V2{(p.x - 19.5f) * 1.1f, p.y - 8.0f}) / 8.0f);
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
        if (std::fabs(Fold(p, 19.5f).x - 31) < 0.45f && p.y < 30) k = k * 0.6f;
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
    // Eight spikes, to the middle of each edge and into each corner.
    auto spikes = [&](V2 p) {
        float d = 1e9f;
        for (int k = 0; k < 8; ++k) {
            V2 dir = Rot({1, 0}, k * kPi / 4);
            float reach = k % 2 ? 23.6f : (k % 4 == 0 ? 17.6f : 17.1f);
            V2 side{-dir.y, dir.x};
            V2 q = p - centre;
            float along = Dot(q, dir), across = std::fabs(Dot(q, side));
            float half = 2.9f * (1 - Clamp01((along - 8) / (reach - 8))) + 0.45f;
            float s = std::max(across - half, std::max(8 - along, along - reach));
            d = std::min(d, s);
        }
        return d;
    };
    auto body = [&](V2 p) { return Circle(p, centre, 11); };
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
    if (fade == 0) {
        // The shot itself: a white-hot star in a golden glow that fills its
        // box, flickering with short rays.
        return Glow(19, 21, 1.2f, [](V2 p) {
            V2 q{p.x - 9.5f, (p.y - 10.5f) / 1.08f};
            float d = Len(q);
            float a = std::atan2(q.y, q.x);
            float rays = 0.75f + 0.25f * std::pow(std::fabs(std::cos(2 * a)), 6.0f);
            float core = std::exp(-d * d / 7.0f);
            float glow = (1 - Smooth(5.0f, 9.6f, d * (1.1f - 0.1f * rays))) * 0.66f;
            return Energy(core * 1.25f + glow * rays, Hex(0xffffff), Hex(0xffd21a), Hex(0xb04a00));
        });
    }
    // The after-images: cooler, narrower streaks, so the three read as a tail.
    const float level = fade == 1 ? 0.8f : 0.55f, width = fade == 1 ? 6.0f : 4.2f;
    return Glow(19, 21, 1.5f, [=](V2 p) {
        V2 q{(p.x - 9.5f) / width, (p.y - 10.5f) / 9.0f};
        float d = Len(q);
        float v = (1 - Smooth(0.25f, 1.0f, d)) * level;
        return Energy(v, Hex(0xffe8a0), Hex(0xff9a1a), Hex(0x8a2000));
    });
}

} // namespace art
