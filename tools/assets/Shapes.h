// The drawing kit: 2-D vectors, signed distances (negative inside), value
// noise, and the lighting every solid picture shares.
#pragma once

#include "tools/assets/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {

constexpr float kPi = 3.14159265358979f;

struct V2 {
    float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, float k) {
    return {a.x * k, a.y * k};
}
inline float Dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float Len(V2 a) {
    return std::sqrt(Dot(a, a));
}
inline V2 Rot(V2 a, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}

inline float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
inline float Smooth(float e0, float e1, float v) {
    float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// ---- signed distances ----
inline float Circle(V2 p, V2 c, float r) {
    return Len(p - c) - r;
}
inline float Ellipse(V2 p, V2 c, float rx, float ry) {
    // Scaled circle: exact on the axes, close enough for sprite work.
    V2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
    return (Len(q) - 1) * std::min(rx, ry);
}
inline float Box(V2 p, V2 c, V2 half, float round = 0) {
    V2 d{std::fabs(p.x - c.x) - half.x + round, std::fabs(p.y - c.y) - half.y + round};
    V2 o{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
    return Len(o) + std::min(std::max(d.x, d.y), 0.0f) - round;
}
inline float Segment(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    float h = Clamp01(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-6f));
    return Len(pa - ba * h);
}
inline float Capsule(V2 p, V2 a, V2 b, float r) {
    return Segment(p, a, b) - r;
}
// Any simple polygon.
float Polygon(V2 p, const std::vector<V2>& v);
// Mirror-symmetric polygon: the right half given (x >= axis), mirrored.
float MirroredPolygon(V2 p, float axis, const std::vector<V2>& rightHalf);

// Folds the plane about a vertical axis, for symmetric parts.
inline V2 Fold(V2 p, float axis) {
    return {axis + std::fabs(p.x - axis), p.y};
}

inline float Union(float a, float b) {
    return std::min(a, b);
}
inline float Cut(float a, float b) {
    return std::max(a, -b);
}
inline float Inter(float a, float b) {
    return std::max(a, b);
}
inline float SoftUnion(float a, float b, float k) {
    float h = Clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * h - k * h * (1 - h);
}

// ---- noise ----
// Lattice hash in 0..1.
float Hash(int x, int y, uint32_t seed);
// Smooth value noise in 0..1; `period` > 0 makes it tile every period cells.
float ValueNoise(float x, float y, uint32_t seed, int period = 0);
// Fractal sum of octaves, normalised to about 0..1.
float Fbm(float x, float y, uint32_t seed, int octaves, int period = 0);

// A small deterministic generator for scattering things.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float Uniform() { return (Next() >> 8) * (1.0f / 16777216.0f); }
    float Range(float a, float b) { return a + (b - a) * Uniform(); }
};

// ---- lighting ----
struct V3 {
    float x, y, z;
};
inline V3 Normalize(V3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
inline float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The key light comes from the upper left, towards the viewer; the rim
// light from the right.
inline const V3 kKeyLight = Normalize({-0.55f, -0.6f, 0.58f});
inline const V3 kRimLight = Normalize({0.9f, 0.15f, 0.25f});

// Normal of a bevelled shape: flat inside, rolling over within `bevel` of
// its edge; `grad` is the outward gradient of its distance.
V3 BevelNormal(float d, V2 grad, float bevel);
// Gradient of a distance function by central differences.
template <class F> V2 Gradient(F f, V2 p, float e = 0.5f) {
    V2 g{f({p.x + e, p.y}) - f({p.x - e, p.y}), f({p.x, p.y + e}) - f({p.x, p.y - e})};
    float l = Len(g);
    return l > 1e-6f ? g * (1 / l) : V2{0, 0};
}

struct Material {
    Rgb base;
    Rgb rim = Hex(0x6fb8ff);
    float ambient = 0.28f;
    float shine = 0.6f;  // specular strength
    float rough = 24.0f; // specular exponent
    float rimPower = 0.7f;
};
// Lit colour of a surface point; three tones per material come from
// banding the diffuse term a little.
Rgb Shade(const Material& m, V3 n);

// The one-pixel dark outline used against the key: darker and a touch
// cooler than the material it bounds.
inline Rgb Outline(Rgb c) {
    return c * 0.22f + Rgb{0.02f, 0.02f, 0.05f};
}

} // namespace art
