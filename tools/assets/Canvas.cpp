#include "tools/assets/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace art {

Rgb Ramp(const std::vector<Rgb>& stops, float t) {
    t = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(stops.size() - 1);
    size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
    return Mix(stops[i], stops[i + 1], t - static_cast<float>(i));
}

Canvas::Canvas(int width, int height, Backing how)
    : w(width), h(height), backing(how), px(static_cast<size_t>(width) * height),
      solid(static_cast<size_t>(width) * height, how == Backing::Opaque ? 1 : 0) {}

void Canvas::Stamp(const Canvas& src, int x0, int y0) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            int dx = x0 + x, dy = y0 + y;
            if (dx < 0 || dy < 0 || dx >= w || dy >= h || !src.solid[y * src.w + x]) continue;
            Set(dx, dy, src.At(x, y));
        }
}

void Canvas::StampAdd(const Canvas& src, int x0, int y0) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            int dx = x0 + x, dy = y0 + y;
            if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
            Rgb s = src.At(x, y);
            Rgb& d = At(dx, dy);
            d = {std::max(d.r, s.r) + std::min(d.r, s.r) * 0.5f,
                 std::max(d.g, s.g) + std::min(d.g, s.g) * 0.5f,
                 std::max(d.b, s.b) + std::min(d.b, s.b) * 0.5f};
        }
}

static uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lrint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

std::vector<Rgb8> Finish(const Canvas& c) {
    std::vector<Rgb8> out(c.px.size());
    for (size_t i = 0; i < out.size(); ++i) {
        if (!c.solid[i]) {
            out[i] = c.backing == Backing::Keyed ? kKey : Rgb8{0, 0, 0};
            continue;
        }
        Rgb8 p{Byte(c.px[i].r), Byte(c.px[i].g), Byte(c.px[i].b)};
        // A picture pixel that the display would turn into the key would
        // vanish under the keyed copy: nudge its green off the key.
        if (To565(p) == To565(kKey)) p.g = 4;
        out[i] = p;
    }
    return out;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 255);
    out.push_back((v >> 8) & 255);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<uint8_t> EncodeBmp(const Canvas& c) {
    std::vector<Rgb8> p = Finish(c);
    uint32_t stride = (3 * c.w + 3) & ~3u;
    uint32_t image = stride * c.h;
    std::vector<uint8_t> out;
    out.reserve(54 + image);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + image);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, c.w);
    Put32(out, c.h);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, image);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = c.h - 1; y >= 0; --y) {
        for (int x = 0; x < c.w; ++x) {
            const Rgb8& q = p[y * c.w + x];
            out.push_back(q.b);
            out.push_back(q.g);
            out.push_back(q.r);
        }
        for (uint32_t k = 3 * c.w; k < stride; ++k)
            out.push_back(0);
    }
    return out;
}

static uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 255] ^ (crc >> 8);
    return ~crc;
}

static void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((v >> s) & 255);
}

static void Chunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
    PutBe32(out, static_cast<uint32_t>(body.size()));
    size_t from = out.size();
    out.insert(out.end(), tag, tag + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out, Crc32(out.data() + from, out.size() - from));
}

std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint8_t>& rgba) {
    // Raw scanlines, each with filter byte 0.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(h) * (4 * w + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<size_t>(y) * 4 * w,
                   rgba.begin() + static_cast<size_t>(y + 1) * 4 * w);
    }
    // zlib stream of stored blocks (at most 65535 bytes each).
    std::vector<uint8_t> z{0x78, 0x01};
    size_t pos = 0;
    do {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        Put16(z, static_cast<uint32_t>(n));
        Put16(z, static_cast<uint32_t>(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(z, (b << 16) | a);

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> EncodePng(const Canvas& c) {
    std::vector<Rgb8> p = Finish(c);
    std::vector<uint8_t> rgba;
    rgba.reserve(p.size() * 4);
    for (size_t i = 0; i < p.size(); ++i) {
        bool clear = c.backing == Backing::Keyed && !c.solid[i];
        rgba.insert(rgba.end(), {p[i].r, p[i].g, p[i].b, static_cast<uint8_t>(clear ? 0 : 255)});
    }
    return EncodePng(c.w, c.h, rgba);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

} // namespace art
