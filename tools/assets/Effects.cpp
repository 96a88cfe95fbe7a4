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
// brighter of the two instead of a new colour. A grey rung holds the warm
// (fire-lit) rung of the same level, and the warm one the grey below it, so
// every colour of a puff holds or is held by every other. Between two rungs
// a 2 x 2 ordered pattern steps from one to the next, so the shading reads
// as bands of a painted puff rather than as grain.
void PutSmoke(Canvas& c, int x, int y, float level, bool warm) {
    static const int rungs[] = {0, 1, 3, 7, 15, 31, 63};
    static const float pattern[2][2] = {{0.125f, 0.625f}, {0.875f, 0.375f}};
    level = std::clamp(level, 0.0f, 4.0f);
    int k = static_cast<int>(level);
    if (level - k > pattern[y & 1][x & 1]) ++k;
    k = std::min(k, 4);
    // Green has a bit more: its rung above matches red and blue from the
    // second level up; at the first it would tint the haze green.
    int r = rungs[k], g = rungs[warm || k < 2 ? k : k + 1],
        b = rungs[warm ? std::max(0, k - 1) : k];
    // The display keeps the top bits: aim at the middle of each step.
    c.Set(x, y, {(r * 8 + 4) / 255.0f, (g * 4 + 2) / 255.0f, (b * 8 + 4) / 255.0f});
}

} // namespace

Canvas Explosion(int frame) {
    const int size = 56;
    Canvas c(size, size, Backing::Black);
    const float t = frame / 4.0f;
    // The explosion is drawn at the corner of what blew up, most often a
    // saucer (56 x 21): the first image is a flash the shape of its body,
    // as wide as it; then the fireball swells down and out, its hull flies
    // apart in glowing shards, and the fire cools and tears.
    const V2 centre{28, 11 + 5 * t};
    const float rx = 27.5f, ry = 10.5f + 14 * t;
    // Shards: direction (mostly sideways, as a disc flies apart), speed.
    Rng rng(77);
    struct Shard {
        V2 dir;
        float speed, length;
        bool hull;
    };
    std::vector<Shard> shards;
    for (int i = 0; i < 12; ++i) {
        float a = (i + rng.Range(-0.3f, 0.3f)) * 2 * kPi / 12;
        V2 dir{std::cos(a), std::sin(a) * 0.55f + 0.15f};
        shards.push_back({dir, rng.Range(16, 26), rng.Range(4, 7), i % 3 == 0});
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            V2 d = p - centre;
            // It spreads sideways and sinks rather than climbing off the top.
            V2 q{d.x / rx, d.y / (d.y < 0 ? std::min(ry, 11.5f + 2 * t) : ry * (1 + 0.4f * t))};
            float r = Len(q);
            // Billows that travel outwards with the front.
            float n = Fbm(q.x * 2.6f + 5 + t, q.y * 2.6f + 5 - t, 1234, 4);
            float n2 = Fbm(q.x * 4.5f + t * 1.5f, q.y * 4.5f - t, 4321, 3);
            float front = 1 - r + (0.25f + 0.35f * t) * (n - 0.5f);
            // Hot at the heart, cooling outwards and over time.
            float heat = Smooth(-0.05f, 0.8f, front) * (1.2f - 0.75f * t) +
                         0.3f * (n - 0.5f) * Smooth(-0.1f, 0.3f, front);
            // The first image is nearly all flash: white in a bright rim.
            if (frame == 0) heat = Smooth(-0.08f, 0.5f, front) * (1.0f + 0.25f * (n - 0.5f));
            // Later images tear apart from the centre outwards.
            float tear = Smooth(0.2f, 0.6f, n2 + 1.1f - 1.2f * t - 0.5f * (1 - r));
            float v = heat * (t > 0.3f ? 0.3f + 0.7f * tear : 1.0f);
            // A flare along the disc's rim in the first two images.
            if (frame < 2) {
                float flare = std::exp(-std::pow((p.y - 11.5f) / (1.6f + 2 * t), 2)) *
                              Smooth(28.5f, 20.0f - 6 * t, std::fabs(d.x));
                v = std::max(v, flare * (1.0f - 0.35f * frame));
            }
            Rgb k = Fire(Clamp01(v));
            // The shards fly out from the rim, bright and then cooling.
            if (frame > 0) {
                for (const Shard& sh : shards) {
                    V2 head = V2{28, 11.5f} + sh.dir * (sh.speed * t * 1.15f + 6);
                    V2 tail = head - sh.dir * sh.length;
                    float dist = Segment(p, tail, head);
                    if (dist > 1.4f) continue;
                    float glow = (1.2f - 0.6f * dist / 1.4f) * (1.1f - 0.5f * t);
                    Rgb shard = sh.hull ? Mix(Hex(0x9a5ad0), Hex(0xffd0a0), 0.4f - 0.3f * t)
                                        : Fire(0.9f - 0.35f * t);
                    k = Rgb{std::max(k.r, shard.r * glow), std::max(k.g, shard.g * glow),
                            std::max(k.b, shard.b * glow)};
                }
            }
            float edge = Border(p, size, size, 2.5f);
            Put(c, x, y, k * edge);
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
    // Wide from the first image: the six puffs of a burning ship stand 30
    // pixels apart and must run together into one cloud.
    const int size = 40 + (40 * frame + 5) / 11 / 2 * 2;
    Canvas c(size, size, Backing::Black);
    const float t = frame / 11.0f;
    const float half = size / 2.0f;
    // Lobes of a billow, in units of the half frame: they swell, drift up
    // and apart, and thin into holes as the puff ages.
    const struct {
        V2 at, drift;
        float r, grow;
    } lobes[] = {
        {{0.0f, 0.1f}, {0.0f, -0.08f}, 0.56f, 0.04f},
        {{-0.4f, 0.18f}, {-0.1f, -0.05f}, 0.46f, 0.05f},
        {{0.42f, 0.14f}, {0.1f, -0.07f}, 0.48f, 0.04f},
        {{-0.2f, -0.28f}, {-0.05f, -0.18f}, 0.44f, 0.07f},
        {{0.24f, -0.24f}, {0.06f, -0.22f}, 0.42f, 0.07f},
        {{0.04f, 0.42f}, {0.0f, 0.04f}, 0.4f, 0.02f},
        {{-0.5f, -0.1f}, {-0.12f, -0.1f}, 0.32f, 0.06f},
    };
    // The cloud's thickness under the point: the tallest of the lobes' domes.
    // A soft maximum, so the lobes swell out of one mass instead of sitting
    // on it like grapes.
    auto dome = [&](V2 q) {
        const float soft = 0.09f;
        float sum = 0;
        for (const auto& l : lobes) {
            V2 at = l.at + l.drift * t;
            float r = l.r + l.grow * t;
            float d2 = Dot(q - at, q - at);
            float h = r * r > d2 ? std::sqrt(r * r - d2) : -std::sqrt(d2) + r;
            sum += std::exp(h / soft);
        }
        return soft * std::log(sum);
    };
    const V3 light = Normalize({-0.55f, -0.65f, 0.55f});
    static const float pattern[2][2] = {{0.375f, 0.875f}, {0.625f, 0.125f}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            V2 q = (p - V2{half, half}) * (1 / half);
            // Billowing edges, and holes that open as it thins.
            float n = Fbm(q.x * 2.6f + 4, q.y * 2.6f - t * 1.2f + 4, 555, 3);
            float hole = Fbm(q.x * 1.4f + 9, q.y * 1.4f - t * 0.7f, 556, 2);
            float h = dome(q) + 0.2f * (n - 0.5f) - 0.3f * t * Smooth(0.5f, 0.72f, hole);
            if (h <= 0) {
                c.Set(x, y, {});
                continue;
            }
            const float e = 0.04f;
            V2 g{dome({q.x + e, q.y}) - dome({q.x - e, q.y}),
                 dome({q.x, q.y + e}) - dome({q.x, q.y - e})};
            V3 normal = Normalize({-g.x / (2 * e) * 0.6f, -g.y / (2 * e) * 0.6f, 1});
            float lit = 0.6f + 0.5f * std::max(0.0f, Dot(normal, light)) + 0.25f * (n - 0.5f);
            // Thick where the domes are tall, soft at the rim, thinner with age.
            float body = Smooth(0.0f, 0.12f, h) * (1.0f - 0.4f * t);
            float level = body * lit * (4.0f - 1.7f * t);
            // Round at the edge of its frame, so the cloud has no corners.
            level *= 1 - Smooth(0.82f, 1.0f, Len(q));
            // Lit by the fire from below while young: warm at the bottom and
            // the heart, the warmth fading image by image until it is grey.
            float warmth = (1.15f - 1.5f * t) * (0.6f + 0.5f * q.y + 0.6f * h);
            PutSmoke(c, x, y, level, warmth > pattern[y & 1][x & 1]);
        }
    return c;
}

} // namespace art
