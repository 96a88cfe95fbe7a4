// The player's ship and the enemy saucer.
#include "tools/assets/Art.h"
#include "tools/assets/Paint.h"

namespace art {

namespace {

// ---- the player's ship, nose up, in an 84 x 63 design ----
// A forward-swept fighter: a blunt armoured nose flanked by two fang
// cannons, wings swept forward from the shoulders to a gun pod at each tip,
// swept-back tailplanes with an engine each and a fin at each bottom corner,
// and twin main engines; the flames of all four flicker at the bottom.
// Things fall onto the ship and it slides into them, so the hits come at
// the top and the sides of its box: the nose, the fangs, the wings' nearly
// level leading edges and the muzzles hold the top edge, the pods and the
// fins the sides, and whatever reaches the box soon meets the ship.
constexpr float kAxis = 42;

float Fuselage(V2 p) {
    return MirroredPolygon(p, kAxis,
                           {{42, -0.6f},
                            {44.4f, -0.2f},
                            {46.6f, 2.6f},
                            {48.8f, 6},
                            {50.2f, 12},
                            {51, 22},
                            {51, 36},
                            {50.2f, 47},
                            {48.6f, 54},
                            {46.5f, 56.8f},
                            {42, 57.2f}});
}
// The fangs: a cannon barrel each side of the nose, reaching forward from a
// housing at the wing root.
float Fang(V2 p) {
    V2 f = Fold(p, kAxis);
    float barrel = Box(f, {55.9f, 4.5f}, {1.6f, 5.2f}, 0.6f);
    float housing =
        Polygon(f, {{47.5f, 4.4f}, {54, 3.2f}, {58, 3.2f}, {61, 6}, {58, 16}, {50, 14}});
    return Union(barrel, housing);
}
// The main wing, swept forward from the shoulders to the pods.
float Wing(V2 p) {
    return Polygon(Fold(p, kAxis),
                   {{56, 8}, {60.5f, 5.0f}, {78.6f, 1.2f}, {80, 1.5f}, {80, 15}, {52, 27}});
}
// Swept tailplanes from the engines out to the foot of each pod.
float Tail(V2 p) {
    return Polygon(Fold(p, kAxis), {{50, 38}, {79, 47}, {79, 56}, {72, 56.5f}, {50, 52}});
}
// A fin at the foot of each pod, out to the bottom corner.
float Fin(V2 p) {
    return Polygon(Fold(p, kAxis),
                   {{79, 44}, {83.8f, 51}, {83.8f, 62.6f}, {78.4f, 62.6f}, {76.5f, 57}});
}
// The gun pods hang from the wing tips down the upper half of the flanks,
// from a muzzle at each top corner: thin at the gun, thick at the breech.
V2 PodTop() {
    return {81.1f, 0.4f};
}
V2 PodFoot() {
    return {80.6f, 36};
}
float Pod(V2 p) {
    V2 f = Fold(p, kAxis);
    V2 a = PodFoot(), b = PodTop();
    V2 ab = b - a;
    float t = Clamp01(Dot(f - a, ab) / Dot(ab, ab));
    return Len(f - (a + ab * t)) - (3.4f - 0.7f * Smooth(0.45f, 0.85f, t));
}
float Canopy(V2 p) {
    return Ellipse(p, {kAxis, 18}, 3.6f, 7.5f);
}
float Intake(V2 p) {
    return Ellipse(Fold(p, kAxis), {48.2f, 15}, 1.1f, 3);
}
// Four engines: twin main engines in the tail and one at the root of each
// tailplane, their flames flickering below them from picture to picture.
struct Engine {
    float x, nozzle, halfWidth;
    float Flame() const { return nozzle + 2; }
};
constexpr Engine kMain{46.8f, 56.2f, 2.8f}, kOuter{64.5f, 56.6f, 2.2f};
const Engine& EngineAt(V2 f) {
    return f.x > 56 ? kOuter : kMain;
}
float Nozzle(V2 p) {
    V2 f = Fold(p, kAxis);
    float d = Box(f, {kMain.x, kMain.nozzle}, {3.4f, 2.6f}, 1.2f);
    return Union(d, Box(f, {kOuter.x, kOuter.nozzle}, {2.8f, 2.2f}, 1.1f));
}
// The outer engines' nacelles along the tailplanes.
float Nacelle(V2 p) {
    return Capsule(Fold(p, kAxis), {kOuter.x, 44}, {kOuter.x, kOuter.nozzle - 1.5f}, 2.6f);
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
    static const float main[5] = {5.4f, 7.0f, 4.9f, 6.4f, 5.8f};
    static const float outer[5] = {4.6f, 5.6f, 6.4f, 4.4f, 5.0f};
    static const float waver[5] = {0.15f, -0.2f, 0.25f, -0.1f, 0.2f};
    const int k = ch.Flicker();
    V2 f = Fold(p, kAxis);
    float d = FlameAt(f, kMain.x, kMain.Flame(), kMain.halfWidth, main[k], waver[k]);
    return Union(d, FlameAt(f, kOuter.x, kOuter.Flame(), kOuter.halfWidth, outer[k], -waver[k]));
}

float Hull(V2 p) {
    float d = Union(Fuselage(p), Wing(p));
    d = Union(d, Fang(p));
    d = Union(d, Tail(p));
    d = Union(d, Nacelle(p));
    d = Union(d, Fin(p));
    d = Union(d, Pod(p));
    return Union(d, Nozzle(p));
}

float ShipSilhouette(V2 p, const Charge& ch) {
    float d = Union(Hull(p), Flames(p, ch));
    // The top corner pixels stay clear: the game keys the picture on them.
    d = Cut(d, Box(Fold(p, kAxis), {84, 0}, {1, 1}));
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
    const Engine& engine = EngineAt(f);

    if (Hull(p) >= 0) {
        // The flames: white at the nozzle, through yellow to a red tip.
        float t = Clamp01((p.y - engine.Flame()) / 6.0f);
        float core = Clamp01(std::fabs(f.x - engine.x) / engine.halfWidth);
        // Each picture burns a little hotter or cooler than the last.
        static const float heat[5] = {0.1f, -0.12f, 0.22f, -0.05f, 0.12f};
        return Ramp({Hex(0xfffbe0), Hex(0xffe070), Hex(0xff9a2a), Hex(0xe0401a)},
                    0.75f * t + 0.35f * core + heat[ch.Flicker()]);
    }
    if (Nozzle(p) < 0) {
        Rgb c = ShadePart(dark, Nozzle, p, 1.5f);
        // The glow inside each nozzle.
        if (p.y > engine.nozzle + 1) c = Mix(c, Hex(0xffd070), 0.7f);
        return c;
    }
    if (Canopy(p) < 0) {
        Rgb c = ShadePart(glass, Canopy, p, 3.5f);
        // A reflected streak across the glass.
        if (std::fabs((p.x - kAxis) + (p.y - 15) * 0.35f + 1.2f) < 0.7f && p.y < 19)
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
        if (f.y < 12) c = Grime(ShadePart(dark, Pod, p, 2.0f), p, 9);                // the gun
        if (f.y < 2.4f && std::fabs(f.x - PodTop().x) < 1.2f) c = Hex(0x8ff4ff);     // its muzzle
        if (f.y > 50) c = Mix(c, ShadePart(accent, Pod, p, 3.0f), 0.85f);            // the tail
        // The navigation lights, red left and green right.
        if (Circle(f, {80.8f, 32}, 1.4f) < 0) return p.x < kAxis ? Hex(0xff5a4a) : Hex(0x6bff7a);
        return Grime(c, p, 7);
    }
    if (Fuselage(p) < 0) {
        Rgb c = ShadePart(hull, Fuselage, p, 5.5f);
        bool panel = (std::fabs(p.y - 36) < 0.5f && std::fabs(p.x - kAxis) < 7) ||
                     (std::fabs(p.x - kAxis) < 0.5f && p.y > 34 && p.y < 54);
        if (panel) c = c * 0.55f;
        // A red stripe behind the canopy, and the armoured nose darker.
        if (p.y > 29.5f && p.y < 31.5f && std::fabs(p.x - kAxis) > 0.5f)
            c = ShadePart(accent, Fuselage, p, 5.5f);
        if (p.y < 7.5f) c = c * 0.72f;
        if (Intake(p) < 0) c = Hex(0x1a1e28);
        return Grime(c, p, 3);
    }
    if (Fang(p) < 0) {
        // The barrel dark gunmetal with a bright muzzle, the housing the
        // wing's own plating.
        if (std::fabs(f.x - 55.9f) < 1.7f && f.y < 6.5f)
            return f.y < 1.6f ? Hex(0x8ff4ff) : Grime(ShadePart(dark, Fang, p, 1.2f), p, 4);
        return Grime(ShadePart(wing, Fang, p, 2.2f), p, 4);
    }
    if (Nacelle(p) < 0) {
        Rgb c = ShadePart(hull, Nacelle, p, 2.4f);
        if (std::fabs(f.y - 49) < 0.6f) c = c * 0.55f;
        return Grime(c, p, 10);
    }
    if (Tail(p) < 0) {
        Rgb c = ShadePart(wing, Tail, p, 2.0f);
        if (Segment(f, {50, 38}, {79, 47}) < 1.6f) c = ShadePart(accent, Tail, p, 2.0f);
        return Grime(c, p, 6);
    }
    // Wing: accent band along the leading edge and panel lines.
    float lead = Segment(f, {62, 5.2f}, {78.6f, 0.8f});
    Rgb c = lead < 2.4f ? ShadePart(accent, Wing, p, 2.5f) : ShadePart(wing, Wing, p, 2.5f);
    // The wing dips from the root to the tip: the outer panel catches less light.
    c = c * (1.05f - 0.25f * Smooth(64, 76, f.x));
    if (std::fabs(Segment(f, {54, 15}, {76, 9})) < 0.45f) c = c * 0.6f;
    if (std::fabs(f.x - 66) < 0.45f && f.y > 5 && f.y < 22) c = c * 0.6f;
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
