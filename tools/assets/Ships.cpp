// The player's ship and the enemy saucer.
#include "tools/assets/Art.h"
#include "tools/assets/Paint.h"

namespace art {

namespace {

// ---- the player's ship, nose up, in an 84 x 63 design ----
constexpr float kAxis = 42;

float Fuselage(V2 p) {
    return MirroredPolygon(
        p, kAxis, {{42, 8}, {45, 14}, {47.5f, 24}, {49, 36}, {49, 50}, {47, 57}, {42, 58}});
}
float Wing(V2 p) {
    return Polygon(Fold(p, kAxis), {{47, 26}, {62, 35}, {79, 44}, {80.5f, 52}, {73, 54}, {48, 49}});
}
float Cannon(V2 p) {
    return Capsule(Fold(p, kAxis), {77.5f, 35}, {77.5f, 50}, 2.1f);
}
float Nacelle(V2 p) {
    return Capsule(Fold(p, kAxis), {50, 38}, {50, 56}, 4.4f);
}
float Nozzle(V2 p) {
    return Ellipse(Fold(p, kAxis), {50, 59.2f}, 3.3f, 2.6f);
}
float Canopy(V2 p) {
    return Ellipse(p, {kAxis, 24}, 3.6f, 8.5f);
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

float ShipSilhouette(V2 p, const Charge& ch) {
    float d = Union(Fuselage(p), Wing(p));
    d = Union(d, Cannon(p));
    d = Union(d, Nacelle(p));
    d = Union(d, Nozzle(p));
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
    const Material wing{Hex(0xaeb7c5), Hex(0x6fb8ff), 0.30f, 0.4f, 18, 0.7f};
    const Material accent{Hex(0xd0392b), Hex(0xffa070), 0.32f, 0.45f, 18, 0.6f};

    if (Nozzle(p) < 0) {
        float t = Clamp01(Len(Fold(p, kAxis) - V2{50, 59.6f}) / 3.2f);
        return Ramp({Hex(0xfffbe0), Hex(0xffd34d), Hex(0xff7a1a), Hex(0x8a2a10)}, t);
    }
    if (Canopy(p) < 0) {
        Rgb c = ShadePart(glass, Canopy, p, 3.5f);
        // A reflected streak across the glass.
        if (std::fabs((p.x - kAxis) + (p.y - 21) * 0.35f + 1.2f) < 0.7f && p.y < 24)
            c = Mix(c, Hex(0xe8fbff), 0.8f);
        return c;
    }
    V2 f = Fold(p, kAxis);
    if (Nacelle(p) < 0) {
        Rgb c = ShadePart(dark, Nacelle, p, 4.4f);
        if (std::fabs(f.y - 44) < 0.6f || std::fabs(f.y - 51) < 0.6f) c = c * 0.55f; // bands
        return Grime(c, p, 7);
    }
    if (Fuselage(p) < 0) {
        Rgb c = ShadePart(hull, Fuselage, p, 5.5f);
        bool panel = (std::fabs(p.y - 36) < 0.5f && std::fabs(p.x - kAxis) < 6.5f) ||
                     (std::fabs(p.x - kAxis) < 0.5f && p.y > 34 && p.y < 57);
        if (panel) c = c * 0.55f;
        // A red stripe behind the canopy.
        if (p.y > 33.5f && p.y < 35.5f && std::fabs(p.x - kAxis) > 0.5f)
            c = ShadePart(accent, Fuselage, p, 5.5f);
        return Grime(c, p, 3);
    }
    if (Cannon(p) < 0) return Grime(ShadePart(dark, Cannon, p, 2.1f), p, 9);
    // Wing: accent band along the leading edge, a panel line, and the
    // navigation lights at the tips (red left, green right).
    if (Circle(p, {5.8f, 48}, 1.4f) < 0) return Hex(0xff5a4a);
    if (Circle(p, {78.2f, 48}, 1.4f) < 0) return Hex(0x6bff7a);
    float lead = Segment(f, {47, 26}, {79, 44});
    Rgb c =
        lead < 3.2f && f.x > 55 ? ShadePart(accent, Wing, p, 2.5f) : ShadePart(wing, Wing, p, 2.5f);
    if (std::fabs(Segment(f, {53, 38}, {74, 49})) < 0.45f) c = c * 0.6f;
    if (std::fabs(f.x - 62) < 0.45f && f.y > 38) c = c * 0.6f;
    return Grime(c, p, 5);
}

// ---- the enemy saucer, 56 x 21 ----
float Disc(V2 p) {
    return Ellipse(p, {28, 13}, 27, 6.2f);
}
float Dome(V2 p) {
    return Inter(Ellipse(p, {28, 10}, 11, 9), p.y - 11);
}
float Skirt(V2 p) {
    return Inter(Ellipse(p, {28, 15}, 16, 5.5f), 14 - p.y);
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
    const Material skirt{Hex(0x3c2a52), Hex(0x9bff6a), 0.30f, 0.4f, 16, 0.6f};
    const Material glass{Hex(0x3ae07a), Hex(0xd0ffb0), 0.45f, 1.2f, 30, 0.6f};
    auto sil = [](V2 p) { return Union(Union(Disc(p), Dome(p)), Skirt(p)); };
    auto col = [&](V2 p) {
        if (Dome(p) < 0) {
            Rgb k = ShadePart(glass, Dome, p, 5);
            // Something moves behind the glass.
            if (Ellipse(p, {28, 7.5f}, 3.2f, 2.2f) < 0) k = Mix(k, Hex(0x0b2a14), 0.75f);
            return k;
        }
        if (Disc(p) < 0) {
            Rgb k = ShadePart(metal, Disc, p, 4);
            // A ring of lights along the rim and a groove above it.
            for (int i = 0; i < 7; ++i) {
                V2 at{7 + i * 7.0f, 13.6f};
                if (Circle(p, at, 1.3f) < 0) return i % 2 ? Hex(0xfff07a) : Hex(0x6bffea);
            }
            if (std::fabs(Ellipse(p, {28, 13}, 22, 3.4f)) < 0.45f) k = k * 0.55f;
            return k * (0.92f + 0.12f * Fbm(p.x / 4, p.y / 4, 21, 2));
        }
        Rgb k = ShadePart(skirt, Skirt, p, 3);
        if (Circle(p, {28, 19}, 2.2f) < 0) return Hex(0xff6a3a);
        return k;
    };
    PaintSolid(c, sil, col);
    return c;
}

} // namespace art
