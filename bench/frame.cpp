// One busy game frame drawn into the back buffer: the opaque background,
// the six enemies, the Vexan, ten meteors, six glowing effects and a line of
// HUD text, (a) with our blitter, (b) with SDL's blitter at its fastest (RLE
// for the keyed pictures), (c) as one memcpy of the same number of bytes.
#include "platform/DirectDraw.h"
#include "platform/host/headless.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t Key = 0xF81F; // magenta

enum class Kind { Opaque, Keyed, Blended };

struct Picture {
    int w, h;
    Kind kind;
    std::vector<uint16_t> pixels;
};

struct Placed {
    int picture;
    int x, y;
};

// A keyed picture: an ellipse of colour on the key, with a few holes.
Picture Ellipse(int w, int h) {
    Picture p{w, h, Kind::Keyed, std::vector<uint16_t>(size_t(w) * size_t(h), Key)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            const bool hole = (x / 5 + y / 4) % 7 == 0;
            if (dx * dx + dy * dy <= 1.0 && !hole)
                p.pixels[size_t(y * w + x)] = uint16_t(0x2104 + x * 33 + y * 7);
        }
    return p;
}

// A 16 x 16 font cell: strokes of a letter on the key.
Picture FontCell() {
    Picture p{16, 16, Kind::Keyed, std::vector<uint16_t>(256, Key)};
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            if (x < 5 || x > 10 || y < 5 || (y > 7 && y < 10))
                p.pixels[size_t(y * 16 + x)] = 0xFFE0;
    return p;
}

// A glow for the OR copy: bright in the middle, black at the rim.
Picture Glow() {
    Picture p{64, 64, Kind::Blended, std::vector<uint16_t>(64 * 64, 0)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
            if (d < 1.0) {
                const int v = int((1.0 - d) * 31);
                p.pixels[size_t(y * 64 + x)] = uint16_t((v << 11) | ((v * 2) << 5) | (v / 2));
            }
        }
    return p;
}

struct Frame {
    std::vector<Picture> pictures;
    std::vector<Placed> blits;
    size_t bytes = 0;

    Frame() {
        Picture bg{640, 480, Kind::Opaque, std::vector<uint16_t>(640 * 480)};
        for (int i = 0; i < 640 * 480; ++i)
            bg.pixels[size_t(i)] = uint16_t(i * 2654435761u >> 16);
        pictures = {bg, Ellipse(56, 21), Ellipse(84, 63), Ellipse(39, 53), Glow(), FontCell()};
        blits.push_back({0, 0, 0});
        for (int i = 0; i < 6; ++i)
            blits.push_back({1, 40 + i * 95, 60 + (i % 3) * 40});
        blits.push_back({2, 278, 20});
        for (int i = 0; i < 10; ++i)
            blits.push_back({3, 10 + i * 60, 150 + (i * 37) % 200});
        for (int i = 0; i < 6; ++i)
            blits.push_back({4, 30 + i * 100, 300 + (i % 2) * 50});
        for (int i = 0; i < 30; ++i)
            blits.push_back({5, 20 + i * 16, 455});
        for (const Placed& b : blits)
            bytes +=
                size_t(pictures[size_t(b.picture)].w) * size_t(pictures[size_t(b.picture)].h) * 2;
    }
};

const Frame& TheFrame() {
    static const Frame frame;
    return frame;
}

void OurBlitter(benchmark::State& state) {
    const Frame& f = TheFrame();
    headless::Reset();
    InitWindowed(640, 480);
    std::vector<int32_t> ids;
    for (const Picture& p : f.pictures) {
        Sprite s{};
        s.surface = CreateSurface(int16_t(p.w), int16_t(p.h));
        std::memcpy(s.surface->Pixels(), p.pixels.data(), p.pixels.size() * 2);
        if (p.kind == Kind::Keyed) s.surface->SetColorKey(Key);
        s.rect = Rect{0, 0, p.w, p.h};
        s.colorKeyed = p.kind == Kind::Keyed;
        s.visible = 1;
        s.width = p.w;
        s.height = p.h;
        spriteTable.push_back(std::move(s));
        ids.push_back(++lastSprite);
    }
    const bool blended = state.range(0) != 0;
    for (auto _ : state) {
        for (const Placed& b : f.blits) {
            if (f.pictures[size_t(b.picture)].kind == Kind::Blended && !blended) continue;
            if (f.pictures[size_t(b.picture)].kind == Kind::Blended)
                BlitSpriteBlended(ids[size_t(b.picture)], int16_t(b.x), int16_t(b.y));
            else
                BlitSprite(ids[size_t(b.picture)], int16_t(b.x), int16_t(b.y), false, false);
        }
        benchmark::DoNotOptimize(backBuffer->Pixels());
        benchmark::ClobberMemory();
    }
    CloseDisplay();
}
// Arg 1: the whole frame; arg 0: without the six OR-blended pictures, which
// SDL can only stand in for with its (much slower) additive blending.
BENCHMARK(OurBlitter)->Arg(1)->Arg(0);

void SdlBlitter(benchmark::State& state) {
    const Frame& f = TheFrame();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
    std::vector<SDL_Surface*> surfaces;
    for (const Picture& p : f.pictures) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 16, SDL_PIXELFORMAT_RGB565);
        for (int y = 0; y < p.h; ++y)
            std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, &p.pixels[size_t(y * p.w)],
                        size_t(p.w) * 2);
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        if (p.kind == Kind::Keyed) {
            SDL_SetColorKey(s, SDL_TRUE, Key);
            SDL_SetSurfaceRLE(s, 1);
        }
        // SDL has no OR copy; additive blending is the nearest it offers.
        if (p.kind == Kind::Blended) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_ADD);
        surfaces.push_back(s);
    }
    const bool blended = state.range(0) != 0;
    for (auto _ : state) {
        for (const Placed& b : f.blits) {
            if (f.pictures[size_t(b.picture)].kind == Kind::Blended && !blended) continue;
            SDL_Rect at{b.x, b.y, 0, 0};
            SDL_BlitSurface(surfaces[size_t(b.picture)], nullptr, target, &at);
        }
        benchmark::DoNotOptimize(target->pixels);
        benchmark::ClobberMemory();
    }
    for (SDL_Surface* s : surfaces)
        SDL_FreeSurface(s);
    SDL_FreeSurface(target);
}
BENCHMARK(SdlBlitter)->Arg(1)->Arg(0);

void Memcpy(benchmark::State& state) {
    const Frame& f = TheFrame();
    std::vector<uint8_t> from(f.bytes, 1), to(f.bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), f.bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}
BENCHMARK(Memcpy);

// The single keyed 84 x 63 picture on its own.
void OurKeyed84x63(benchmark::State& state) {
    const Picture p = Ellipse(84, 63);
    Surface src(p.w, p.h), dst(640, 480);
    std::memcpy(src.Pixels(), p.pixels.data(), p.pixels.size() * 2);
    src.SetColorKey(Key);
    for (auto _ : state) {
        dst.BltFast(278, 20, src, Rect{0, 0, p.w, p.h}, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
        benchmark::DoNotOptimize(dst.Pixels());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OurKeyed84x63);

void SdlKeyed84x63(benchmark::State& state) {
    const Picture p = Ellipse(84, 63);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 16, SDL_PIXELFORMAT_RGB565);
    for (int y = 0; y < p.h; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, &p.pixels[size_t(y * p.w)],
                    size_t(p.w) * 2);
    SDL_SetColorKey(s, SDL_TRUE, Key);
    SDL_SetSurfaceRLE(s, int(state.range(0)));
    for (auto _ : state) {
        SDL_Rect at{278, 20, 0, 0};
        SDL_BlitSurface(s, nullptr, target, &at);
        benchmark::DoNotOptimize(target->pixels);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(target);
}
BENCHMARK(SdlKeyed84x63)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
