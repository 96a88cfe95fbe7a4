// Canvas: the picture being painted (linear 0..1 colour per pixel and a
// coverage mask), and its conversion to the files the game reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgb {
    float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Rgb Mix(Rgb a, Rgb b, float t) {
    return a + (b - a) * t;
}
// 0..255 components.
inline Rgb Hex(uint32_t v) {
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f};
}
// A colour ramp through evenly spaced stops, t in 0..1.
Rgb Ramp(const std::vector<Rgb>& stops, float t);

// How a picture's transparent pixels are stored.
enum class Backing {
    Opaque, // every pixel is picture
    Keyed,  // transparent pixels are the magenta key, drawn by the keyed copy
    Black,  // drawn by the OR blend: transparent pixels are black, so they add nothing
};

struct Canvas {
    int w = 0, h = 0;
    Backing backing = Backing::Opaque;
    std::vector<Rgb> px;
    std::vector<uint8_t> solid; // 1 where the picture covers the pixel
    // Ordered dither towards the display's 5-6-5 levels, so that wide, dark
    // gradients do not break into bands on screen.
    bool dither = false;

    Canvas() = default;
    Canvas(int width, int height, Backing how);
    Rgb& At(int x, int y) { return px[y * w + x]; }
    const Rgb& At(int x, int y) const { return px[y * w + x]; }
    void Set(int x, int y, Rgb c) {
        px[y * w + x] = c;
        solid[y * w + x] = 1;
    }
    void Clear(int x, int y) {
        px[y * w + x] = {};
        solid[y * w + x] = 0;
    }
    // Additive paint (glows on the OR-blended pictures).
    void Add(int x, int y, Rgb c) {
        px[y * w + x] = px[y * w + x] + c;
        solid[y * w + x] = 1;
    }
    // Copies another canvas in at (x, y): its solid pixels replace ours.
    void Stamp(const Canvas& src, int x, int y);
    // Adds another canvas in at (x, y) as the OR blend would light it.
    void StampAdd(const Canvas& src, int x, int y);
};

// 8-bit sRGB-ish components of a pixel as written (clamped, the key
// avoided, transparent pixels as the backing says).
struct Rgb8 {
    uint8_t r, g, b;
};
std::vector<Rgb8> Finish(const Canvas& c);

// The magenta key and its 16-bit display value.
constexpr Rgb8 kKey{255, 0, 255};
constexpr uint16_t To565(Rgb8 c) {
    return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

// A 24-bit bottom-up Windows bitmap with biSizeImage filled in.
std::vector<uint8_t> EncodeBmp(const Canvas& c);
// A PNG (deflate with the fixed codes); rgba has 4 bytes per pixel.
std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint8_t>& rgba);
// A PNG of the picture as written, the key shown as transparency.
std::vector<uint8_t> EncodePng(const Canvas& c);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian writers.
void Put16(std::vector<uint8_t>& out, uint32_t v);
void Put32(std::vector<uint8_t>& out, uint32_t v);

} // namespace art
