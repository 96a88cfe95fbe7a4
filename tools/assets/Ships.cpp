// The player's ship and the enemy saucer.
#include "tools/assets/Art.h"
#include "tools/assets/Paint.h"

namespace art {

namespace {

// ---- the player's ship, nose up, in an 84 x 63 design ----
// An arrowhead fighter: a long pointed hull, canards at its shoulders, wings
// swept back to the full width of the box, a pod along each wing tip that
// runs forward to a cannon at the top corner, and twin engines whose flames
// flicker at the bottom. Whatever reaches the box soon meets the ship.
constexpr float kAxis = 42;

float Fuselage(V2 p) {
    return MirroredPolygon(p, kAxis,
                           {{42, 0.3f},
                            {44.2f, 5},
                            {46.2f, 12},
                            {48.2f, 22},
                            {49.6f, 34},
                            {50, 44},
                            {49, 52},
                            {46.5f, 56},
                            {42, 56.5f}});
}
// The main wing: swept back from the hull to the tip pods.
float Wing(V2 p) {
    return Polygon(Fold(p, kAxis),
                   {{48, 20}, {78, 35}, {80, 38}, {80, 56}, {72, 57.5f}, {60, 51}, {49, 53}});
}
// Canards by the cockpit: small swept planes that fill the shoulders.
float Strake(V2 p) {
    return Polygon(Fold(p, kAxis), {{45.6f, 7.5f}, {68, 9.5f}, {70, 14}, {48.5f, 23}});
}
// A fin at the foot of each pod, out to the bottom corner.
float Fin(V2 p) {
    return Polygon(Fold(p, kAxis), {{78, 47}, {83.6f, 54}, {83.6f, 62.6f}, {80, 62.6f}, {76, 56}});
}
// The wing-tip pods run from the trailing edge forward to a cannon at each
// top corner: thick where they hold an engine, thin at the muzzle.
V2 PodTop() {
    return {79.4f, 3.6f};
}
V2 PodFoot() {
    return {79.6f, 57.5f};
}
float Pod(V2 p) {
    V2 f = Fold(p, kAxis);
    V2 a = PodFoot(), b = PodTop();
    V2 ab = b - a;
    float t = Clamp01(Dot(f - a, ab) / Dot(ab, ab));
    return Len(f - (a + ab * t)) - (4.3f - 1.9f * Smooth(0.3f, 0.75f, t));
}
float Canopy(V2 p) {
    return Ellipse(p, {kAxis, 20}, 3.6f, 8);
}
float Intake(V2 p) {
    return Ellipse(Fold(p, kAxis), {51, 27}, 1.6f, 4);
}
// Twin engines at the tail: nozzles, and flames that flicker from picture
// to picture.
float Nozzle(V2 p) {
    return Box(Fold(p, kAxis), {46.8f, 56.2f}, {3.4f, 2.6f}, 1.2f);
}
float PodNozzle(V2 p) {
    return Box(Fold(p, kAxis), {79.6f, 59.2f}, {2.6f, 2}, 1);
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
    // Each of the five pictures burns its flames differently: lengths and a
    // waver that do not repeat from one picture to the next.
    int Flicker() const { return frame + 1; }
};

// A flame hanging below (x, top), `length` long, its width waving.
float FlameAt(V2 p, float x, float top, float halfWidth, float length, float waver) {
    float t = (p.y - top) / length;
    if (t < 0 || t > 1) return 1e9f;
    float w = halfWidth * (1 - t * t) * (1 + waver * std::sin(t * 9 + x));
    return std::fabs(p.x - x) - std::max(w, 0.0f);
}
float Flames(V2 p, const Charge& ch) {
    static const float main[5] = {4.0f, 5.4f, 3.2f, 5.0f, 4.4f};
    static const float pods[5] = {3.2f, 4.4f, 2.8f, 4.0f, 3.6f};
    static const float waver[5] = {0.15f, -0.2f, 0.25f, -0.1f, 0.2f};
    const int k = ch.Flicker();
    V2 f = Fold(p, kAxis);
    float d = FlameAt(f, 46.8f, 58.2f, 2.8f, main[k], waver[k]);
    return Union(d, FlameAt(f, 79.6f, 60.6f, 1.9f, pods[k], -waver[k]));
}

float Hull(V2 p) {
    float d = Union(Fuselage(p), Wing(p));
    d = Union(d, Strake(p));
    d = Union(d, Fin(p));
    d = Union(d, Pod(p));
    d = Union(d, Nozzle(p));
    return Union(d, PodNozzle(p));
}

float ShipSilhouette(V2 p, const Charge& ch) {
    float d = Union(Hull(p), Flames(p, ch));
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
        // The flames: white at the nozzle, through yellow to a red tip.
        const float top = f.x > 64 ? 60.6f : 58.2f;
        const float len = f.x > 64 ? 4.5f : 6.5f;
        float t = Clamp01((p.y - top) / len);
        float core = Clamp01(std::fabs(f.x - (f.x > 64 ? 79.6f : 46.8f)) / 2.8f);
        // Each picture burns a little hotter or cooler than the last.
        static const float heat[5] = {0.1f, -0.12f, 0.22f, -0.05f, 0.12f};
        return Ramp({Hex(0xfffbe0), Hex(0xffe070), Hex(0xff9a2a), Hex(0xe0401a)},
                    0.75f * t + 0.35f * core + heat[ch.Flicker()]);
    }
    if (Nozzle(p) < 0 || PodNozzle(p) < 0) {
        Rgb c =
            Nozzle(p) < 0 ? ShadePart(dark, Nozzle, p, 1.6f) : ShadePart(dark, PodNozzle, p, 1.4f);
        // The glow inside each nozzle.
        if (p.y > (f.x > 64 ? 59.8f : 57.2f)) c = Mix(c, Hex(0xffd070), 0.7f);
        return c;
    }
    if (Canopy(p) < 0) {
        Rgb c = ShadePart(glass, Canopy, p, 3.5f);
        // A reflected streak across the glass.
        if (std::fabs((p.x - kAxis) + (p.y - 17) * 0.35f + 1.2f) < 0.7f && p.y < 21)
            c = Mix(c, Hex(0xe8fbff), 0.8f);
        return c;
    }
    if (Fin(p) < 0 && Pod(p) >= 0) {
        Rgb c = ShadePart(accent, Fin, p, 1.6f);
        return Grime(c, p, 8);
    }
    if (Pod(p) < 0) {
        Rgb c = ShadePart(hull, Pod, p, 3.0f);
        if (std::fabs(f.y - 24) < 0.6f || std::fabs(f.y - 44) < 0.6f) c = c * 0.55f; // bands
        if (f.y < 10) c = Grime(ShadePart(dark, Pod, p, 2.0f), p, 9);                // the cannon
        if (f.y < 5.4f && std::fabs(f.x - PodTop().x) < 1.0f) c = Hex(0x8ff4ff);     // its muzzle
        if (f.y > 50) c = Mix(c, ShadePart(accent, Pod, p, 3.0f), 0.85f);            // the tail
        // The navigation lights, red left and green right.
        if (Circle(f, {79.5f, 34}, 1.4f) < 0) return p.x < kAxis ? Hex(0xff5a4a) : Hex(0x6bff7a);
        return Grime(c, p, 7);
    }
    if (Fuselage(p) < 0) {
        Rgb c = ShadePart(hull, Fuselage, p, 5.5f);
        bool panel = (std::fabs(p.y - 36) < 0.5f && std::fabs(p.x - kAxis) < 7) ||
                     (std::fabs(p.x - kAxis) < 0.5f && p.y > 34 && p.y < 54);
        if (panel) c = c * 0.55f;
        // A red stripe behind the canopy, and the nose cone darker.
        if (p.y > 31.5f && p.y < 33.5f && std::fabs(p.x - kAxis) > 0.5f)
            c = ShadePart(accent, Fuselage, p, 5.5f);
        if (p.y < 5.5f) c = c * 0.7f;
        if (Intake(p) < 0) c = Hex(0x1a1e28);
        return Grime(c, p, 3);
    }
    if (Strake(p) < 0) {
        Rgb c = ShadePart(wing, Strake, p, 1.8f);
        if (Segment(f, {45.6f, 7.5f}, {68, 9.5f}) < 1.6f) c = ShadePart(accent, Strake, p, 1.8f);
        return Grime(c, p, 4);
    }
    // Wing: accent band along the leading edge and panel lines.
    float lead = Segment(f, {48, 20}, {78, 35});
    Rgb c = lead < 2.6f ? ShadePart(accent, Wing, p, 2.5f) : ShadePart(wing, Wing, p, 2.5f);
    // The wing dips from the root to the tip: the outer panel catches less light.
    c = c * (1.05f - 0.25f * Smooth(64, 76, f.x));
    if (std::fabs(Segment(f, {52, 34}, {74, 44})) < 0.45f) c = c * 0.6f;
    if (std::fabs(f.x - 66) < 0.45f && f.y > 30 && f.y < 52) c = c * 0.6f;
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
    V2 origin{size * 0.5f - kAxis * scale, size * 0.5f - 31.5f * scale};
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
