/*
 * Paints pictures in float colour with a coverage mask and turns them into BMP and PNG bytes. Both
 * encoders that take a Canvas go through Finish, which settles transparency, dithering and the
 * colour key, so the two formats show the same pixels. The PNG path then filters the rows, packs
 * them with the small deflate coder here and wraps the result in checksummed chunks. The encoders
 * only build byte vectors; WriteFile alone touches the disk.
 */
#include "tools/assets/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace art {

// Needs at least two stops. With three stops, t = 0.75 scales to 1.5, which mixes stops 1 and 2
// half and half. At t = 1 the index is held at the last pair and the weight is 1, which gives the
// last stop without reading past it.
Rgb Ramp(const std::vector<Rgb>& stops, float t) {
    t = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(stops.size() - 1);
    size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
    return Mix(stops[i], stops[i + 1], t - static_cast<float>(i));
}

// An opaque canvas starts fully covered, so pixels never painted come out black; the other
// backings start fully transparent.
Canvas::Canvas(int width, int height, Backing how)
    : w(width), h(height), backing(how), px(static_cast<size_t>(width) * height),
      solid(static_cast<size_t>(width) * height, how == Backing::Opaque ? 1 : 0) {}

void Canvas::Stamp(const Canvas& src, int x0, int y0) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            int dx = x0 + x, dy = y0 + y;
            // Clipping lets a stamp hang over any edge, with negative offsets too; the bounds come
            // first, and uncovered source pixels leave ours alone.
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
            // The brighter value plus half the darker: 0.6 and 0.4 give 0.8, and black changes
            // nothing. Sums may pass 1 and are clamped only in Finish. The coverage mask is not
            // touched.
            d = {std::max(d.r, s.r) + std::min(d.r, s.r) * 0.5f,
                 std::max(d.g, s.g) + std::min(d.g, s.g) * 0.5f,
                 std::max(d.b, s.b) + std::min(d.b, s.b) * 0.5f};
        }
}

static uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lrint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Pixels leave here in row order, top row first. A covered pixel hits the key when red and blue
// are 248 or more and green is below 4, so a green of 4 is the smallest change that keeps it
// visible.
std::vector<Rgb8> Finish(const Canvas& c) {
    std::vector<Rgb8> out(c.px.size());
    for (size_t i = 0; i < out.size(); ++i) {
        if (!c.solid[i]) {
            // Skipping the rest matters: the nudge below would otherwise spoil the key itself.
            out[i] = c.backing == Backing::Keyed ? kKey : Rgb8{0, 0, 0};
            continue;
        }
        Rgb8 p{Byte(c.px[i].r), Byte(c.px[i].g), Byte(c.px[i].b)};
        if (c.dither) {
            static const int bayer[4][4] = {
                {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
            const int x = static_cast<int>(i % c.w), y = static_cast<int>(i / c.w);
            // The offset runs from 1/32 to 31/32 of a display step. A red of 100 lies midway
            // between the levels 96 and 104, and 9 of the 16 cells lift it to 104.
            const float b = (bayer[y & 3][x & 3] + 0.5f) / 16;
            // The display keeps the top 5 (6 for green) bits: spread the
            // dropped fraction over neighbouring pixels.
            auto up = [b](float v, float step) { return Byte(v + b * step / 255.0f); };
            p = {up(c.px[i].r, 8), up(c.px[i].g, 4), up(c.px[i].b, 8)};
        }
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
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of colour and a stride
    // of 16.
    uint32_t stride = (3 * c.w + 3) & ~3u;
    uint32_t image = stride * c.h;
    std::vector<uint8_t> out;
    out.reserve(54 + image);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + image);
    Put32(out, 0);
    // The pixels start after the 14-byte file header and the 40-byte info header.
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
    // A positive height in the header means that the bottom row is stored first.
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

// Passing an earlier result as crc continues it over more data, since the inversion on entry
// undoes the one on return. The table is built once, on the first call.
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
    // An index, not a pointer, because the inserts may move the buffer. The checksum covers tag
    // and body but not the length, and the length counts the body alone.
    size_t from = out.size();
    out.insert(out.end(), tag, tag + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out, Crc32(out.data() + from, out.size() - from));
}

namespace {

// Bits into bytes, least significant first, as deflate packs them.
struct BitWriter {
    std::vector<uint8_t>& out;
    uint32_t acc = 0;
    int used = 0;
    // bits must fit in n, or the excess would corrupt the codes that follow. At most 7 bits wait
    // between calls, so up to 25 fit in the accumulator.
    void Put(uint32_t bits, int n) {
        acc |= bits << used;
        used += n;
        while (used >= 8) {
            out.push_back(acc & 255);
            acc >>= 8;
            used -= 8;
        }
    }
    // Huffman codes go most significant bit first.
    void Code(uint32_t code, int n) {
        // Put sends the low bit first, so the code is mirrored: 00110000 becomes 00001100.
        uint32_t r = 0;
        for (int i = 0; i < n; ++i)
            r |= ((code >> i) & 1) << (n - 1 - i);
        Put(r, n);
    }
    void Flush() {
        if (used) out.push_back(acc & 255);
        acc = 0;
        used = 0;
    }
};

// Takes any length/literal symbol, not just bytes: 256 ends the block and 257 up are match
// lengths. Symbol 65 is sent as 0x71 in 8 bits.
void Literal(BitWriter& bw, int v) {
    if (v < 144)
        bw.Code(0x30 + v, 8);
    else if (v < 256)
        bw.Code(0x190 + v - 144, 9);
    else if (v < 280)
        bw.Code(v - 256, 7);
    else
        bw.Code(0xC0 + v - 280, 8);
}

// Length must be 3..258 and distance 1..32768. Length 20 at distance 100 gives symbol 269 with 1
// in 2 extra bits, then distance code 13 with 3 in 5 extra bits. Extra bits are plain numbers and
// go through Put unmirrored.
void Match(BitWriter& bw, int length, int distance) {
    static const int lenBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int distBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int i = 28;
    while (lenBase[i] > length)
        --i;
    Literal(bw, 257 + i);
    bw.Put(length - lenBase[i], lenExtra[i]);
    int d = 29;
    while (distBase[d] > distance)
        --d;
    bw.Code(d, 5);
    bw.Put(distance - distBase[d], d < 4 ? 0 : d / 2 - 1);
}

// One deflate block with the fixed codes and greedy hash-chain matching:
// small, and plenty for pictures with flat areas.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    BitWriter bw{out};
    bw.Put(1, 1); // final block
    bw.Put(1, 2); // fixed codes
    const int window = 32768, hashSize = 1 << 15;
    std::vector<int> head(hashSize, -1), prev(in.size(), -1);
    // Reads three bytes, so callers check that i + 2 is inside the input. Different triples may
    // share a slot, which is why candidates are compared byte by byte.
    auto hash = [&](size_t i) {
        return ((in[i] << 10) ^ (in[i + 1] << 5) ^ in[i + 2]) & (hashSize - 1);
    };
    size_t i = 0;
    auto insert = [&](size_t k) {
        if (k + 2 >= in.size()) return;
        int h = hash(k);
        prev[k] = head[h];
        head[h] = static_cast<int>(k);
    };
    while (i < in.size()) {
        int bestLen = 0, bestDist = 0;
        if (i + 2 < in.size()) {
            int cand = head[hash(i)];
            for (int tries = 0; cand >= 0 && tries < 32; ++tries, cand = prev[cand]) {
                // Chains run from newest to oldest, so the rest would be farther away still.
                if (static_cast<int>(i) - cand > window) break;
                int len = 0;
                // The match may run past i into itself, as the decoder copies byte by byte: 300
                // zeros become one literal, then lengths 258 and 41 at distance 1.
                while (len < 258 && i + len < in.size() && in[cand + len] == in[i + len])
                    ++len;
                if (len > bestLen) bestLen = len, bestDist = static_cast<int>(i) - cand;
                if (len == 258) break;
            }
        }
        if (bestLen >= 3) {
            Match(bw, bestLen, bestDist);
            // Covered positions are entered too, so that later matches can start inside this one.
            for (int k = 0; k < bestLen; ++k)
                insert(i + k);
            i += bestLen;
        } else {
            Literal(bw, in[i]);
            insert(i);
            ++i;
        }
    }
    Literal(bw, 256);
    bw.Flush();
    return out;
}

} // namespace

std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint8_t>& rgba) {
    // Scanlines with the "up" filter (flat areas become runs of zeros).
    std::vector<uint8_t> raw;
    const size_t row = static_cast<size_t>(w) * 4;
    raw.reserve(static_cast<size_t>(h) * (row + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(y ? 2 : 0);
        for (size_t k = 0; k < row; ++k) {
            uint8_t v = rgba[y * row + k];
            // The difference wraps modulo 256, and the decoder's addition wraps back: 10 under 20
            // is stored as 246.
            raw.push_back(y ? static_cast<uint8_t>(v - rgba[(y - 1) * row + k]) : v);
        }
    }
    std::vector<uint8_t> z{0x78, 0x01};
    std::vector<uint8_t> body = Deflate(raw);
    z.insert(z.end(), body.begin(), body.end());
    // Adler-32 over the unpacked rows, filter bytes included, closes the zlib stream.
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
        // Only the keyed backing turns transparent; uncovered pixels on the black backing stay
        // opaque black.
        bool clear = c.backing == Backing::Keyed && !c.solid[i];
        rgba.insert(rgba.end(), {p[i].r, p[i].g, p[i].b, static_cast<uint8_t>(clear ? 0 : 255)});
    }
    return EncodePng(c.w, c.h, rgba);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // One test covers both steps, since a failed open leaves the stream failed and the write does
    // nothing.
    if (!f) throw std::runtime_error("cannot write " + path);
}

} // namespace art
