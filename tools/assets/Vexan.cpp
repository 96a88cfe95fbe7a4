// The Vexan, the enemy commander, on his comms screen.
#include "tools/assets/Art.h"
#include "tools/assets/Paint.h"

namespace art {

namespace {

// Each shape returns a distance that is negative inside, in picture pixels with y running down.
// The shapes apply At themselves, so callers pass the plain picture point; one already run through
// At would be lifted twice.
struct Face {
    bool laughing;
    float lift() const { return laughing ? -2.0f : 0.0f; } // head thrown back
    // Moves the sample point, not the shape: with a lift of -2, picture row 42 reads the design at
    // 44, so the face shows two pixels higher.
    V2 At(V2 p) const { return {p.x, p.y - lift()}; }

    float Head(V2 p) const {
        p = At(p);
        float skull = Ellipse(p, {42, 36}, 25, 24);
        float jaw = MirroredPolygon(p, 42, {{42, 80}, {50, 75}, {60, 58}, {64, 40}, {42, 40}});
        return SoftUnion(skull, jaw, 6);
    }
    float Eye(V2 p) const {
        p = At(p);
        // Folding about x = 42 lets one ellipse serve both eyes.
        V2 f = Fold(p, 42);
        // Almond eyes slanting up and out; they narrow when he laughs.
        V2 q = Rot(f - V2{54, 44}, 0.42f);
        return Ellipse(q, {0, 0}, 9.5f, laughing ? 2.6f : 5.0f);
    }
    float Brow(V2 p) const {
        V2 f = Fold(At(p), 42);
        return Capsule(f, {46, laughing ? 37.5f : 36.0f}, {62, 33}, 1.6f);
    }
    float Mouth(V2 p) const {
        p = At(p);
        if (laughing) return Ellipse(p, {42, 66}, 9, 6.5f);
        // A thin, cruel smile.
        float curve =
            64 + 0.02f * (p.x - 42) * (p.x - 42) - 2.5f * Smooth(4, 10, std::fabs(p.x - 42));
        // A band 0.9 either side of the curve, cut off 10 pixels from the axis. The curve lies at
        // y = 64 in the middle and at 64 + 2 - 2.5 = 63.5 at the ends, so the corners turn up.
        return Inter(std::fabs(p.y - curve) - 0.9f, std::fabs(p.x - 42) - 10);
    }
};

} // namespace

Canvas Vexan(bool laughing) {
    const int w = 84, h = 100;
    Canvas c(w, h, Backing::Opaque);
    Face face{laughing};
    const Material skin{Hex(0x7a9a6a), Hex(0x7fffd0), 0.3f, 0.35f, 14, 0.8f};
    const Material bezel{Hex(0x4a5262), Hex(0x8fb8ff), 0.3f, 0.6f, 22, 0.5f};
    auto screen = [](V2 p) { return Box(p, {42, 45}, {36, 38}, 5); };
    // The frame reaches all four edges of the canvas, while the screen covers x 6 to 78 and y 7 to
    // 83, which leaves the strip beneath for the lights and slots.
    auto frame = [](V2 p) { return Box(p, {42, 50}, {42, 50}, 4); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            Rgb k;
            if (screen(p) < 0) {
                // The screen: a dark green glow with the face on it.
                float v = 1 - Clamp01(Len(p - V2{42, 45}) / 52);
                k = Hex(0x06251a) * (0.5f + v);
                if (face.Head(p) < 0) {
                    float d = face.Head(p);
                    k = ShadePart(
                        skin, [&](V2 q) { return face.Head(q); }, p, 14);
                    k = k * (0.9f + 0.15f * Fbm(p.x / 4, p.y / 4, 88, 3));
                    // Ridges across the cranium.
                    V2 a = face.At(p);
                    // The sine crosses zero every 9.8 pixels, so within 14 of the axis there are
                    // three dark lines, near x = 32, 42 and 52. Testing the lifted point keeps
                    // them fixed to the skull.
                    if (a.y < 30 && std::fabs(std::sin((a.x - 42) * 0.32f)) < 0.22f &&
                        std::fabs(a.x - 42) < 14)
                        k = k * 0.72f;
                    if (d > -1.2f) k = k * 0.4f;
                    if (face.Brow(p) < 0) k = k * 0.55f;
                    if (face.Eye(p) < 0) {
                        k = Hex(0x050806);
                        // A red glint in each eye.
                        V2 f = Fold(face.At(p), 42);
                        // Inside the eye test, so the lids clip the glint. It drops to y = 43.5
                        // for the laugh, closer to the middle of the narrowed eye at 44.
                        if (Circle(f, {laughing ? 52.5f : 52.0f, laughing ? 43.5f : 42.5f}, 1.5f) <
                            0)
                            k = Hex(0xff4a3a);
                        else if (Circle(f, {57, 45}, 1.0f) < 0)
                            k = Hex(0x6a1a18);
                    }
                    if (face.Mouth(p) < 0) {
                        k = Hex(0x1a0606);
                        if (laughing) {
                            // The open mouth spans y 59.5 to 72.5, so each row of teeth is at most
                            // 3 pixels tall. Pixel centres end in .5, which makes one column in
                            // three a dark gap: 36, 39, 42 above and 37, 40, 43 below.
                            V2 a2 = face.At(p);
                            // Two rows of teeth and a tongue.
                            if (a2.y < 62.5f)
                                k = Hex(0xd8e0c8) * (std::fmod(a2.x, 3.0f) < 0.6f ? 0.6f : 1.0f);
                            else if (a2.y > 69.5f)
                                k = Hex(0xc8d0b8) *
                                    (std::fmod(a2.x + 1.5f, 3.0f) < 0.6f ? 0.6f : 1.0f);
                            else if (Ellipse(a2, {42, 69}, 5, 2.5f) < 0)
                                k = Hex(0x8a2a3a);
                        }
                    }
                }
                // The picture as the comms link shows it: tinted, with scan lines.
                k = Mix(k, Rgb{k.g * 0.45f, k.g * 1.05f, k.g * 0.8f}, 0.35f);
                // Scan lines and the dark rim come after the face so that they cover it too.
                if (y % 2) k = k * 0.78f;
                if (screen(p) > -1.5f) k = k * 0.4f;
            } else {
                k = ShadePart(bezel, frame, p, 5);
                if (screen(p) < 1.5f) k = k * 0.35f; // the screen's recess
                if (frame(p) > -1) k = k * 0.35f;
            }
            c.Set(x, y, k);
        }
    // Screws in the corners and lights on the bezel below the screen.
    for (V2 s : {V2{4.5f, 4.5f}, V2{79.5f, 4.5f}, V2{4.5f, 95.5f}, V2{79.5f, 95.5f}})
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                c.Set(static_cast<int>(s.x) + x, static_cast<int>(s.y) + y,
                      x == y || x == -y ? Hex(0x2a2e36) : Hex(0x9aa4b4));
    const uint32_t leds[] = {0xff3a2a, 0xffc02a, 0x3aff6a};
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // The middle light is bright only during the laugh; the outer two stay lit.
                bool on = i != 1 || laughing;
                c.Set(12 + i * 7 + x, 90 + y, Hex(leds[i]) * (on ? (y == 0 ? 1.2f : 1.0f) : 0.3f));
            }
    for (int x = 52; x < 74; x += 3)
        for (int y = 89; y < 94; ++y)
            c.Set(x, y, Hex(0x1a1e26));
    return c;
}

} // namespace art
