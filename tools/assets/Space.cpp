// Deep space and the rocks that fall through it.
#include "tools/assets/Art.h"
#include "tools/assets/Paint.h"

namespace art {

Canvas Background() {
    const int w = 640, h = 480;
    Canvas c(w, h, Backing::Opaque);
    // A faint nebula: fractal noise, tinted by a second, slower noise.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float n = Fbm(x / 150.0f, y / 150.0f, 2024, 5);
            float tint = Fbm(x / 260.0f + 7, y / 260.0f, 77, 3);
            float dust = Fbm(x / 40.0f, y / 40.0f, 555, 3);
            float v = Smooth(0.42f, 0.85f, n) * (0.55f + 0.45f * dust);
            Rgb neb = Mix(Hex(0x3a1670), Hex(0x0e4a6a), Smooth(0.35f, 0.65f, tint)) * (v * 0.6f);
            Rgb deep = Hex(0x04050c) + Hex(0x060818) * (1.0f - y / (float)h);
            c.Set(x, y, deep + neb);
        }
    // Stars in three sizes and brightnesses.
    Rng rng(1977);
    auto add = [&](int x, int y, Rgb k) {
        if (x >= 0 && y >= 0 && x < w && y < h) c.At(x, y) = c.At(x, y) + k;
    };
    for (int i = 0; i < 420; ++i) {
        int x = static_cast<int>(rng.Range(0, w)), y = static_cast<int>(rng.Range(0, h));
        float kind = rng.Uniform();
        Rgb tone = Mix(Hex(0xb0c8ff), Hex(0xffe8c0), rng.Uniform());
        if (kind < 0.72f) {
            add(x, y, tone * rng.Range(0.08f, 0.2f));
        } else if (kind < 0.95f) {
            add(x, y, tone * rng.Range(0.22f, 0.33f));
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                add(x + dx, y + dy, tone * 0.06f);
        } else {
            add(x, y, tone * 0.4f);
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                add(x + dx, y + dy, tone * 0.2f);
            for (auto [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}})
                add(x + dx, y + dy, tone * 0.07f);
            for (auto [dx, dy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}})
                add(x + dx, y + dy, tone * 0.05f);
        }
    }
    // Kept dark, so that light added by effects and white text read on it.
    for (Rgb& k : c.px)
        k = {std::min(k.r, 0.32f), std::min(k.g, 0.32f), std::min(k.b, 0.32f)};
    c.dither = true;
    return c;
}

namespace {

struct Rock {
    int size;
    float radius;
    uint32_t seed;
    Rgb light, dark;
    // The outline's lumps: a few broad bulges (low harmonics of the angle)
    // and a ripple of small ones, so that the rock is a potato, not a disc,
    // and its silhouette visibly turns with it.
    struct Lump {
        int k;
        float amp, phase;
    };
    std::vector<Lump> lumps;
    struct Crater {
        V2 at;
        float r;
    };
    std::vector<Crater> craters;

    Rock(int series) {
        const int sizes[] = {48, 32, 64};
        size = sizes[series - 1];
        seed = 300u + series * 17u;
        Rng rng(seed);
        // One family: the same stone, a shade warmer or cooler by size.
        const uint32_t tones[][2] = {
            {0x9c8672, 0x2e2622}, {0x948a80, 0x2a2624}, {0xa08068, 0x30241e}};
        light = Hex(tones[series - 1][0]);
        dark = Hex(tones[series - 1][1]);
        const struct {
            int k;
            float amp;
        } spectrum[] = {{2, 0.085f}, {3, 0.06f}, {5, 0.035f}, {7, 0.02f}};
        for (const auto& h : spectrum)
            lumps.push_back({h.k, h.amp, rng.Range(0, 2 * kPi)});
        // Big enough that the bulges press against the picture's edge: a
        // meteor's box is its picture. The biggest rock is the fullest, or
        // its corners would leave the widest gaps.
        radius = size * (series == 3 ? 0.58f : 0.51f);
        int n = 4 + series;
        for (int i = 0; i < n; ++i) {
            float a = rng.Range(0, 2 * kPi), d = rng.Range(0, 0.65f) * radius;
            craters.push_back({Rot({d, 0}, a), radius * rng.Range(0.12f, 0.28f)});
        }
    }
    float Outline(float a) const {
        float r = 1;
        for (const Lump& l : lumps)
            r += l.amp * std::cos(l.k * a + l.phase);
        return radius * r;
    }
    // In the rock's own frame (centre at 0). The bulges that would cross
    // the picture's edge are rounded off against it.
    float Shape(V2 q) const {
        float r = Outline(std::atan2(q.y, q.x));
        r += (Fbm(std::atan2(q.y, q.x) / (2 * kPi) * 12 + 6, 0.5f, seed, 2, 12) - 0.5f) * size *
             0.04f;
        return Len(q) - r;
    }
    float Height(V2 q) const {
        float d = Shape(q);
        // The surface keeps the scale of a smaller rock's, so the bigger
        // rocks are not rougher.
        const float detail = size * 0.39f;
        float inside = Clamp01(-d / (radius * 0.9f));
        float h = std::sqrt(inside * (2 - inside)) * detail * 0.8f;
        h += (Fbm(q.x / 5 + 9, q.y / 5, seed + 3, 4) - 0.5f) * detail * 0.3f;
        for (const Crater& c : craters) {
            float t = Len(q - c.at) / c.r;
            if (t < 1)
                h -= (1 - t * t) * c.r * 0.6f;
            else if (t < 1.45f)
                h += (1 - (t - 1) / 0.45f) * c.r * 0.18f;
        }
        return h;
    }
};

} // namespace

Canvas Asteroid(int series, int frame) {
    Rock rock(series);
    Canvas c(rock.size, rock.size, Backing::Keyed);
    float half = rock.size / 2.0f;
    // Each frame is the same rock turned by an eighth of a turn, outline and
    // all; the light stays put, low from the upper left, so the lower right
    // falls into shadow.
    float angle = -frame * 2 * kPi / 8;
    auto local = [&](V2 p) { return Rot(p - V2{half, half}, angle); };
    auto sil = [&](V2 p) {
        float d = rock.Shape(local(p));
        // Flattened against the picture's edge rather than cut by it.
        float e = std::min(std::min(p.x, rock.size - p.x), std::min(p.y, rock.size - p.y));
        return SoftUnion(-d, e - 0.3f, 1.5f) * -1;
    };
    auto col = [&](V2 p) {
        float e = 0.6f;
        float hx = rock.Height(local({p.x + e, p.y})) - rock.Height(local({p.x - e, p.y}));
        float hy = rock.Height(local({p.x, p.y + e})) - rock.Height(local({p.x, p.y - e}));
        V3 n = Normalize({-hx / (2 * e), -hy / (2 * e), 1});
        float grain = Fbm(local(p).x / 2.5f, local(p).y / 2.5f, rock.seed + 9, 3);
        Material m{Mix(rock.dark, rock.light, 0.35f + 0.65f * grain),
                   Hex(0x8fb0ff),
                   0.16f,
                   0.22f,
                   12,
                   0.45f};
        Rgb k = Shade(m, n);
        // The side away from the light: the whole rock's shading, not only
        // its bumps', darkens towards the lower right.
        V2 q = p - V2{half, half};
        float away = Clamp01((q.x * 0.6f + q.y * 0.7f) / (half * 0.95f));
        return k * (1.0f - 0.5f * away * away);
    };
    PaintSolid(c, sil, col);
    return c;
}

} // namespace art
