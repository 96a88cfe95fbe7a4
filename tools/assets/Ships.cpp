// The player's ship and the enemy saucer.
#include "tools/assets/Art.h"
#include "tools/assets/Paint.h"

namespace art {

namespace {

// ---- the player's ship, nose up, in an 84 x 63 design ----
// A broad twin-boom fighter that fills its box: the booms at the wing tips
// run the full height with a cannon at the top and a thruster at the
// bottom, and a deflector arc spans the front between the nose and the
// cannons, so whatever reaches the box meets the ship.
constexpr float kAxis = 42;

float Fuselage(V2 p) {
    return MirroredPolygon(p, kAxis,
                           {{42, 0.4f},
                            {44.6f, 4},
                            {47, 11},
                            {49.5f, 20},
                            {51.5f, 31},
                            {52, 45},
                            {50.5f, 55},
                            {47.5f, 59},
                            {42, 59.5f}});
}
float Wing(V2 p) {
    return Polygon(
        Fold(p, kAxis),
        {{49, 19}, {74, 7}, {77, 8}, {77, 54}, {71, 55.5f}, {66, 52}, {56, 52}, {51, 54}});
}
float Nacelle(V2 p) {
    return Capsule(Fold(p, kAxis), {61, 27}, {61, 55}, 4.2f);
}
// The booms run the full height: a cannon block at the top, a tail fin at
// the bottom, corner to corner.
float Boom(V2 p) {
    V2 f = Fold(p, kAxis);
    float r = 3.9f + 0.6f * Smooth(44, 58, f.y) + 0.6f * (1 - Smooth(9, 14, f.y));
    return Box(f, {79, 31.6f}, {r, 31.2f}, 2.4f);
}
float Barrel(V2 p) {
    return Box(Fold(p, kAxis), {79, 5.5f}, {4.5f, 5.1f}, 2.4f);
}
float Thruster(V2 p) {
    V2 f = Fold(p, kAxis);
    return Union(Ellipse(f, {61, 60.2f}, 3.4f, 3.0f), Ellipse(f, {46.5f, 60.8f}, 3.2f, 2.4f));
}
float Canopy(V2 p) {
    return Ellipse(p, {kAxis, 22}, 3.8f, 8.5f);
}
// The deflector: a bow of light hung from the nose to each cannon's muzzle.
float DeflectorLine(float x) {
    float t = Clamp01((x - 43) / 35.5f);
    return 2.4f - 1.0f * t + 2.6f * std::sin(kPi * t);
}
float Deflector(V2 p) {
    V2 f = Fold(p, kAxis);
    if (f.x < 43 || f.x > 78.5f) return 1e9f;
    return std::fabs(p.y - DeflectorLine(f.x)) - 1.4f;
}

struct Charge {
    int frame; // -1: none
    V2 centre{kAxis, 7.5f};
    float Radius() const { return 4.6f + 1.3f * std::sin(frame * kPi / 2); }
    float Orb(V2 p) const { return frame < 0 ? 1e9f : Circle(p, centre, Radius()); }
    float Sparks(V2 p) const {
        if (frame < 0) return 1e9f;
        float d = 1e9f;
        float r = Radius() + 2.6f;
        for (int k = 0; k < 4; ++k) {
            V2 dir = Rot({1, 0}, frame * kPi / 8 + k * kPi / 2);
            d = std::min(d, Capsule(p, centre, centre + dir * r, 0.55f));
        }
        return d;
    }
};

float Hull(V2 p) {
    float d = Union(Fuselage(p), Wing(p));
    d = Union(d, Nacelle(p));
    d = Union(d, Boom(p));
    d = Union(d, Barrel(p));
    return Union(d, Thruster(p));
}

float ShipSilhouette(V2 p, const Charge& ch) {
    float d = Union(Hull(p), Deflector(p));
    d = Union(d, ch.Orb(p) - 1.2f);
    return Union(d, ch.Sparks(p));
}

Rgb Grime(Rgb c, V2 p, uint32_t seed) {
    return c * (0.9f + 0.14f * Fbm(p.x / 5, p.y / 5, seed, 3));
}

Rgb ShipColour(V2 p, const Charge& ch) {
    // The charge glows above everything else.
    if (ch.frame >= 0) {
        float o = ch.Orb(p);
        if (o < 1.2f || ch.Sparks(p) < 0) {
            float t = Clamp01(Len(p - ch.centre) / (ch.Radius() + 1.2f));
            float swirl =
                0.5f + 0.5f * std::sin(7 * std::atan2(p.y - ch.centre.y, p.x - ch.centre.x) +
                                       ch.frame * kPi / 2 + 6 * t);
            Rgb c =
                Ramp({Hex(0xffffff), Hex(0xc8fbff), Hex(0x4fe3ff), Hex(0x1f7fe0), Hex(0x1a3fa8)},
                     t + 0.08f * swirl);
            return c;
        }
    }
    const Material glass{Hex(0x1b3f7a), Hex(0x7fd8ff), 0.35f, 1.3f, 40, 0.9f};
    const Material hull{Hex(0xc6ceda), Hex(0x6fb8ff), 0.30f, 0.55f, 22, 0.75f};
    const Material dark{Hex(0x5a6170), Hex(0x6fb8ff), 0.30f, 0.5f, 18, 0.7f};
    const Material wing{Hex(0x8f99ab), Hex(0x6fb8ff), 0.30f, 0.4f, 18, 0.7f};
    const Material accent{Hex(0xd0392b), Hex(0xffa070), 0.32f, 0.45f, 18, 0.6f};
    V2 f = Fold(p, kAxis);

    if (Hull(p) >= 0) {
        // The deflector: a white-hot filament in a blue glow, pulses of
        // light running out along it from the nose.
        float t = Clamp01((f.x - 43) / 35.5f);
        float off = std::fabs(p.y - DeflectorLine(f.x));
        float pulse = 0.5f + 0.5f * std::cos(f.x * 0.55f - (ch.frame + 1) * 1.7f);
        float v = (off < 0.55f ? 0.82f : 0.42f - 0.12f * off) + 0.18f * pulse - 0.12f * t;
        return Ramp({Hex(0x0c2a6a), Hex(0x1f6ae0), Hex(0x6fe8ff), Hex(0xf4ffff)}, v);
    }
    if (Thruster(p) < 0) {
        V2 c = f.x > 54 ? V2{61, 59.8f} : V2{46.5f, 60.4f};
        float t = Clamp01(Len(f - c) / 3.2f);
        return Ramp({Hex(0xfffbe0), Hex(0xffd34d), Hex(0xff7a1a), Hex(0x8a2a10)}, t);
    }
    if (Canopy(p) < 0) {
        Rgb c = ShadePart(glass, Canopy, p, 3.5f);
        // A reflected streak across the glass.
        if (std::fabs((p.x - kAxis) + (p.y - 19) * 0.35f + 1.2f) < 0.7f && p.y < 22)
            c = Mix(c, Hex(0xe8fbff), 0.8f);
        return c;
    }
    if (Barrel(p) < 0) {
        Rgb c = Grime(ShadePart(dark, Barrel, p, 2.4f), p, 9);
        if (std::fabs(f.x - 79) < 1.6f && f.y < 7.5f) c = Hex(0x141820); // the bore
        // The muzzle glows where it feeds the deflector.
        if (std::fabs(f.x - 79) < 1.0f && f.y < 2.6f) c = Hex(0x8ff4ff);
        return c;
    }
    if (Nacelle(p) < 0) {
        Rgb c = ShadePart(dark, Nacelle, p, 4.2f);
        if (std::fabs(f.y - 44) < 0.6f || std::fabs(f.y - 51) < 0.6f) c = c * 0.55f; // bands
        if (f.y < 31 && std::fabs(f.x - 61) < 2.2f) c = Hex(0x1a1e28);               // the intake
        return Grime(c, p, 7);
    }
    if (Boom(p) < 0) {
        Rgb c = ShadePart(hull, Boom, p, 4.0f);
        if (std::fabs(f.y - 22) < 0.6f || std::fabs(f.y - 47) < 0.6f) c = c * 0.55f; // bands
        if (f.y > 50) c = Mix(c, ShadePart(accent, Boom, p, 4.0f), 0.85f);           // the tail
        // The navigation lights, red left and green right.
        if (Circle(f, {79, 33}, 1.5f) < 0) return p.x < kAxis ? Hex(0xff5a4a) : Hex(0x6bff7a);
        return Grime(c, p, 7);
    }
    if (Fuselage(p) < 0) {
        Rgb c = ShadePart(hull, Fuselage, p, 5.5f);
        bool panel = (std::fabs(p.y - 36) < 0.5f && std::fabs(p.x - kAxis) < 7.5f) ||
                     (std::fabs(p.x - kAxis) < 0.5f && p.y > 34 && p.y < 57);
        if (panel) c = c * 0.55f;
        // A red stripe behind the canopy.
        if (p.y > 33.5f && p.y < 35.5f && std::fabs(p.x - kAxis) > 0.5f)
            c = ShadePart(accent, Fuselage, p, 5.5f);
        return Grime(c, p, 3);
    }
    // Wing: accent band along the leading edge and panel lines.
    float lead = Segment(f, {49, 19}, {74, 7});
    Rgb c = lead < 3.2f ? ShadePart(accent, Wing, p, 2.5f) : ShadePart(wing, Wing, p, 2.5f);
    // The wing dips from the root to the tip: the outer panel catches less light.
    c = c * (1.05f - 0.25f * Smooth(66, 74, f.x));
    if (std::fabs(Segment(f, {53, 30}, {74, 22})) < 0.45f) c = c * 0.6f;
    if (std::fabs(f.x - 69) < 0.45f && f.y > 14 && f.y < 54) c = c * 0.6f;
    return Grime(c, p, 5);
}

// ---- the enemy saucer, 56 x 21 ----
// A thick disc seen nearly edge on: its rim runs the full width, a dome sits
// on top and the underside carries a row of hover jets down to the bottom.
float Rim(V2 p) {
    // A squarish ellipse: the band runs as wide as the box, its ends round.
    V2 q{std::fabs(p.x - 28) / 28.2f, std::fabs(p.y - 11.5f) / 5.3f};
    return (std::cbrt(q.x * q.x * q.x + q.y * q.y * q.y) - 1) * 5.3f;
}
float Dome(V2 p) {
    return Inter(Ellipse(p, {28, 9.5f}, 12, 9.5f), p.y - 10);
}
float Underside(V2 p) {
    return Box(p, {28, 17}, {23, 4}, 3.5f);
}

} // namespace

Canvas PlayerShip(int charge) {
    Canvas c(84, 63, Backing::Keyed);
    Charge ch{charge};
    PaintSolid(
        c, [&](V2 p) { return ShipSilhouette(p, ch); }, [&](V2 p) { return ShipColour(p, ch); });
    return c;
}

std::vector<uint8_t> PlayerIconRgba(int size) {
    Charge ch{-1};
    float scale = size / 86.0f;
    V2 origin{size * 0.5f - kAxis * scale, size * 0.5f - 34 * scale};
    return PaintSolidRgba(
        size, size, [&](V2 p) { return ShipSilhouette(p, ch); },
        [&](V2 p) { return ShipColour(p, ch); }, scale, origin);
}

Canvas Alien() {
    Canvas c(56, 21, Backing::Keyed);
    const Material metal{Hex(0x7a3fa0), Hex(0x9bff6a), 0.30f, 0.6f, 20, 0.8f};
    const Material under{Hex(0x3c2a52), Hex(0x9bff6a), 0.30f, 0.4f, 16, 0.6f};
    const Material glass{Hex(0x3ae07a), Hex(0xd0ffb0), 0.45f, 1.2f, 30, 0.6f};
    auto sil = [](V2 p) { return Union(Union(Rim(p), Dome(p)), Underside(p)); };
    auto col = [&](V2 p) {
        if (Dome(p) < 0) {
            Rgb k = ShadePart(glass, Dome, p, 5);
            // Something moves behind the glass.
            if (Ellipse(p, {28, 6.5f}, 3.4f, 2.4f) < 0) k = Mix(k, Hex(0x0b2a14), 0.75f);
            return k;
        }
        if (Rim(p) < 0) {
            Rgb k = ShadePart(metal, Rim, p, 3.5f);
            // A ring of lights along the rim and a groove above it.
            for (int i = 0; i < 7; ++i) {
                V2 at{7.5f + std::floor(i * 6.84f), 12.5f};
                if (Circle(p, at, 1.45f) < 0) return i % 2 ? Hex(0xfff07a) : Hex(0x6bffea);
            }
            if (std::fabs(p.y - 9.2f) < 0.5f && std::fabs(p.x - 28) < 25) k = k * 0.55f;
            return k * (0.92f + 0.12f * Fbm(p.x / 4, p.y / 4, 21, 2));
        }
        Rgb k = ShadePart(under, Underside, p, 3);
        // Hover jets glowing along the bottom.
        for (int i = 0; i < 5; ++i) {
            float d = Ellipse(p, {12 + i * 8.0f, 19.6f}, 2.6f, 1.8f);
            if (d < 0)
                return Ramp({Hex(0xfff4c0), Hex(0xffa040), Hex(0xc04018)}, Clamp01(1 + d / 1.8f));
        }
        return k;
    };
    PaintSolid(c, sil, col);
    return c;
}

} // namespace art
