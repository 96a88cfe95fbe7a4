// Real frames of the game, drawn three ways, against one memcpy of a
// 640 x 480 RGB565 frame (614,400 bytes):
//   - ours: the game's own calls (BlitSprite, BlitSpriteBlended, DrawText)
//     replayed from bench/frames/*.txt, frames recorded by bench_record_frames
//     from the built-in player's run, each file a pair of frames in a row that
//     the replay alternates, so that every background copy puts back what the
//     other frame drew, as in play;
//   - SDL at its best: the same pictures as SDL surfaces, keyed ones RLE
//     coded, glyphs pre-cut into RLE surfaces of their own, a whole-frame
//     background blit; SDL has no OR copy, so the OR pictures are drawn once
//     with its additive blend ("sdl-add") and once as RLE pictures keyed on
//     black ("sdl-keyed"), a stand-in that draws less than an OR does;
//   - memcpy of one frame, the anchor.
// Each frame also reports its parts apart (background, sprites, glyphs, OR
// pictures), timed inside the same replay. Then each real picture on its own,
// ours against SDL's RLE blit of the same pixels, and the cost of a frame
// against the number of objects in it.
//
// Run it from the build folder (it reads data.lib there); the figures in the
// README come from bench/frame_table.sh, which runs this interleaved.
#include "hud/ModFont.h"
#include "platform/DirectDraw.h"
#include "platform/host/headless/headless.h"
#include "shell/Form1.h"
#include "shell/GameLoop.h"
#include "shell/ModMisc.h"
#include "world/ModEnemyShots.h"
#include "world/ModExplosions.h"
#include "world/ModMeteor.h"
#include "world/ModPlayer.h"
#include "world/ModSmoke.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- the recorded frames ----

enum class Part { Background, Sprites, Glyphs, Or, Count };
const char* const PartNames[] = {"background", "sprites", "glyphs", "or"};

struct Call {
    char kind; // 'S' BlitSprite, 'O' BlitSpriteBlended, 'G' a line of glyphs
    int32_t id;
    int16_t x, y;
    int32_t style = 0;
    std::string text; // 'G': consecutive glyphs of one line, 16 pixels apart
    Part part = Part::Sprites;
};

struct Scene {
    std::string name;
    std::vector<Call> frames[2];
};

std::vector<Scene> scenes;

void LoadScenes() {
    const std::filesystem::path dir = std::filesystem::path(ZORVANE_BENCH_DIR) / "frames";
    for (const char* name : {"game", "death", "meteor", "taunt"}) {
        std::ifstream in(dir / (std::string(name) + ".txt"));
        if (!in) continue;
        Scene scene{name, {}};
        int f = 0;
        for (std::string line; std::getline(in, line) && f < 2;) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            std::vector<Call>& calls = scene.frames[f];
            if (kind == "P") {
                ++f;
            } else if (kind == "S" || kind == "O") {
                Call c{kind[0], 0, 0, 0, 0, std::string(), Part::Sprites};
                words >> c.id >> c.x >> c.y;
                c.part = kind == "O"                ? Part::Or
                         : c.id == backgroundSprite ? Part::Background
                                                    : Part::Sprites;
                calls.push_back(c);
            } else if (kind == "G") {
                int32_t style, code;
                int16_t x, y;
                words >> style >> code >> x >> y;
                // A glyph that follows the last one on its line joins its text.
                const bool follows = !calls.empty() && calls.back().kind == 'G' &&
                                     calls.back().style == style && calls.back().y == y &&
                                     calls.back().x + 16 * int32_t(calls.back().text.size()) == x;
                if (!follows)
                    calls.push_back(Call{'G', 0, x, y, style, std::string(), Part::Glyphs});
                calls.back().text += char(code);
            }
        }
        scenes.push_back(std::move(scene));
    }
}

// ---- our drawing ----

void DrawOurs(const Call& c) {
    switch (c.kind) {
    case 'S':
        BlitSprite(c.id, c.x, c.y, false, false);
        break;
    case 'O':
        BlitSpriteBlended(c.id, c.x, c.y);
        break;
    default:
        DrawText(c.x, c.y, c.text, false, c.style);
        break;
    }
}

using Clock = std::chrono::steady_clock;

// Replays one frame; with `parts`, adds the seconds spent in each part's
// calls there (timed a run of calls of one part at a time).
template <class Draw> void Replay(const std::vector<Call>& calls, Draw draw, double* parts) {
    if (!parts) {
        for (const Call& c : calls)
            draw(c);
        return;
    }
    for (size_t i = 0; i < calls.size();) {
        size_t j = i;
        const Clock::time_point t0 = Clock::now();
        while (j < calls.size() && calls[j].part == calls[i].part)
            draw(calls[j++]);
        parts[int(calls[i].part)] += std::chrono::duration<double>(Clock::now() - t0).count();
        i = j;
    }
}

// ---- SDL's drawing ----

SDL_Surface* target = nullptr;
std::vector<SDL_Surface*> sdlSprites;      // by sprite id: opaque or RLE keyed
std::vector<SDL_Surface*> sdlAdd;          // by sprite id: additive blend
std::vector<SDL_Surface*> sdlKeyedOnBlack; // by sprite id: RLE keyed on black
std::map<int32_t, SDL_Surface*> sdlGlyphs; // style * 256 + code: pre-cut, RLE

SDL_Surface* SdlCopy(const Surface& s) {
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, s.Width(), s.Height(), 16, SDL_PIXELFORMAT_RGB565);
    for (int y = 0; y < s.Height(); ++y)
        std::memcpy(static_cast<uint8_t*>(out->pixels) + y * out->pitch,
                    s.Pixels() + size_t(y) * size_t(s.Pitch()), size_t(s.Width()) * 2);
    SDL_SetSurfaceBlendMode(out, SDL_BLENDMODE_NONE);
    return out;
}

SDL_Surface* Keyed(SDL_Surface* s, uint16_t key) {
    SDL_SetColorKey(s, SDL_TRUE, key);
    SDL_SetSurfaceRLE(s, 1);
    return s;
}

// SDL codes a picture on its first blit; every surface is coded before timing.
void Prime(SDL_Surface* s) {
    SDL_Rect at{0, 0, 0, 0};
    SDL_BlitSurface(s, nullptr, target, &at);
}

void MakeSdlPictures() {
    target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
    for (const Sprite& s : spriteTable) {
        if (!s.surface) {
            sdlSprites.push_back(nullptr);
            sdlAdd.push_back(nullptr);
            sdlKeyedOnBlack.push_back(nullptr);
            continue;
        }
        SDL_Surface* plain = SdlCopy(*s.surface);
        if (s.colorKeyed) Keyed(plain, s.surface->ColorKey());
        SDL_Surface* add = SdlCopy(*s.surface);
        SDL_SetSurfaceBlendMode(add, SDL_BLENDMODE_ADD);
        SDL_Surface* onBlack = Keyed(SdlCopy(*s.surface), 0);
        for (SDL_Surface* p : {plain, add, onBlack})
            Prime(p);
        sdlSprites.push_back(plain);
        sdlAdd.push_back(add);
        sdlKeyedOnBlack.push_back(onBlack);
    }
    const Surface& font = *spriteTable[size_t(fontSprite)].surface;
    for (int32_t style = 0; style < 2; ++style)
        for (int32_t code = 32; code < 128; ++code) {
            const Rect r = GetGlyphRect(char(code), style);
            SDL_Surface* cell = SDL_CreateRGBSurfaceWithFormat(
                0, r.right - r.left, r.bottom - r.top, 16, SDL_PIXELFORMAT_RGB565);
            for (int y = r.top; y < r.bottom; ++y)
                std::memcpy(static_cast<uint8_t*>(cell->pixels) + (y - r.top) * cell->pitch,
                            font.Pixels() + size_t(y) * size_t(font.Pitch()) + size_t(r.left),
                            size_t(r.right - r.left) * 2);
            SDL_SetSurfaceBlendMode(cell, SDL_BLENDMODE_NONE);
            Keyed(cell, font.ColorKey());
            Prime(cell);
            sdlGlyphs[style * 256 + code] = cell;
        }
}

void DrawSdl(const Call& c, const std::vector<SDL_Surface*>& orPictures) {
    SDL_Rect at{c.x, c.y, 0, 0};
    switch (c.kind) {
    case 'S':
        SDL_BlitSurface(sdlSprites[size_t(c.id)], nullptr, target, &at);
        break;
    case 'O':
        SDL_BlitSurface(orPictures[size_t(c.id)], nullptr, target, &at);
        break;
    default:
        for (char ch : c.text) {
            const unsigned char code = static_cast<unsigned char>(ch);
            const char up = code >= 'a' && code <= 'z' ? char(code - 32) : char(code);
            auto it = sdlGlyphs.find(c.style * 256 + static_cast<unsigned char>(up));
            if (it != sdlGlyphs.end()) SDL_BlitSurface(it->second, nullptr, target, &at);
            at.x += 16;
            at.y = c.y;
        }
        break;
    }
}

// ---- the benchmarks ----

// ours / sdl-add / sdl-keyed: the whole frame, or (withParts) the frame with
// each part's time reported apart, in nanoseconds per frame.
void Frame(benchmark::State& state, const Scene* scene, int drawer, bool withParts) {
    const std::vector<SDL_Surface*>& orPictures = drawer == 1 ? sdlAdd : sdlKeyedOnBlack;
    auto draw = [&](const Call& c) {
        if (drawer == 0)
            DrawOurs(c);
        else
            DrawSdl(c, orPictures);
    };
    double parts[int(Part::Count)] = {};
    Replay(scene->frames[1], draw, nullptr);
    int f = 0;
    for (auto _ : state) {
        Replay(scene->frames[f], draw, withParts ? parts : nullptr);
        f ^= 1;
        benchmark::ClobberMemory();
    }
    if (withParts)
        for (int p = 0; p < int(Part::Count); ++p)
            state.counters[PartNames[p]] =
                benchmark::Counter(parts[p] * 1e9, benchmark::Counter::kAvgIterations);
}

// The anchor: one frame copied between the same two buffers every time,
// allocated once for the whole run and warmed before the timing starts, so
// that it is the copy itself that is timed, not the first touch of its pages.
void Memcpy(benchmark::State& state) {
    constexpr size_t Bytes = 640 * 480 * 2;
    static std::vector<uint8_t> from(Bytes, 1), to(Bytes, 0);
    for (int i = 0; i < 8; ++i)
        std::memcpy(to.data(), from.data(), Bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), Bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Bytes));
}

// One real picture (or a set of them) drawn where the game draws it.
struct Picture {
    const char* name;
    std::vector<int32_t> ids; // drawn in turn at (x, y)
    int16_t x, y;
};

void OnePicture(benchmark::State& state, const Picture* p, bool sdl) {
    BlitSprite(backgroundSprite, 0, 0, false, false);
    size_t k = 0;
    for (auto _ : state) {
        const int32_t id = p->ids[k];
        k = k + 1 == p->ids.size() ? 0 : k + 1;
        if (sdl) {
            SDL_Rect at{p->x, p->y, 0, 0};
            SDL_BlitSurface(sdlSprites[size_t(id)], nullptr, target, &at);
        } else {
            BlitSprite(id, p->x, p->y, false, false);
        }
        benchmark::ClobberMemory();
    }
}

// Text, like for like: one glyph against SDL's one RLE glyph, and one line of
// the HUD against SDL's blit of the same line drawn once into an RLE picture
// of its own (as ours keeps it).
const Call oneGlyph{'G', 0, 14, 10, 0, "S", Part::Glyphs};
const Call hudLine{'G', 0, 182, 10, 0, "SCORE:00001234", Part::Glyphs};
SDL_Surface* sdlHudLine = nullptr;

void MakeSdlHudLine() {
    const int w = 16 * int(hudLine.text.size());
    sdlHudLine = SDL_CreateRGBSurfaceWithFormat(0, w, 16, 16, SDL_PIXELFORMAT_RGB565);
    const uint16_t key = spriteTable[size_t(fontSprite)].surface->ColorKey();
    SDL_FillRect(sdlHudLine, nullptr, key);
    SDL_Rect at{0, 0, 0, 0};
    for (char ch : hudLine.text) {
        auto it = sdlGlyphs.find(static_cast<unsigned char>(ch));
        if (it != sdlGlyphs.end()) SDL_BlitSurface(it->second, nullptr, sdlHudLine, &at);
        at.x += 16;
        at.y = 0;
    }
    SDL_SetSurfaceBlendMode(sdlHudLine, SDL_BLENDMODE_NONE);
    Keyed(sdlHudLine, key);
    Prime(sdlHudLine);
}

void Text(benchmark::State& state, const Call* text, bool sdl) {
    BlitSprite(backgroundSprite, 0, 0, false, false);
    for (auto _ : state) {
        if (!sdl) {
            DrawOurs(*text);
        } else if (text == &hudLine) {
            SDL_Rect at{text->x, text->y, 0, 0};
            SDL_BlitSurface(sdlHudLine, nullptr, target, &at);
        } else {
            DrawSdl(*text, sdlSprites);
        }
        benchmark::ClobberMemory();
    }
}

// A line of the HUD whose number changes every time (a score that goes up):
// the line is drawn anew before it is copied.
void NewHudLine(benchmark::State& state) {
    BlitSprite(backgroundSprite, 0, 0, false, false);
    int32_t n = 0;
    for (auto _ : state) {
        DrawText(182, 10, "SCORE:" + FormatNumber(n++, 8), false, 0);
        benchmark::ClobberMemory();
    }
}

// A frame of play with n explosions, n smoke puffs, n enemy shots (of every
// kind in turn) or n meteors, moved, drawn and retired as the game does it;
// with `last`, every one of them ends in this frame, so that the lists lose
// all their records at once. Each iteration starts from the same lists.
enum ObjectKind { Explosions, Smoke, EnemyShots, Meteors };

void Objects(benchmark::State& state, ObjectKind kind, bool last) {
    const int n = int(state.range(0));
    playerX = 0; // out of the way of everything
    playerY = 410;
    auto fill = [&] {
        ClearExplosions();
        ClearSmoke();
        ClearEnemyShots();
        for (Meteor& m : meteors)
            m.gone = 1;
        for (int i = 0; i < n; ++i) {
            const int32_t x = 100 + (i * 37) % 480, y = 40 + (i * 53) % 300;
            switch (kind) {
            case Explosions:
                AddExplosion(x, y);
                if (last) explosions[size_t(i)].phase = 4.9f;
                break;
            case Smoke:
                AddSmoke(x, y);
                if (last) smokePuffs[size_t(i)].phase = 10.9f;
                break;
            case EnemyShots:
                AddEnemyShot(x, last ? 478 : y, i % 5);
                break;
            case Meteors:
                meteors[i] = Meteor{x, last ? 478 : y, 1.0f, uint8_t(1 + i % 3), 4, 0};
                break;
            }
        }
        meteorsLeft = kind == Meteors ? n : 0;
    };
    for (auto _ : state) {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        BlitSprite(backgroundSprite, 0, 0, false, false);
        if (kind == Meteors) UpdateMeteors();
        UpdateEnemyShots();
        UpdateExplosions();
        UpdateSmoke();
        DrawHud();
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = n;
    ClearExplosions();
    ClearSmoke();
    ClearEnemyShots();
}

} // namespace

int main(int argc, char** argv) {
    headless::Reset();
    InitWindowed(640, 480);
    LoadSprites();
    LoadFont();
    if (lastSprite < 0) {
        std::fprintf(stderr, "no pictures: run this from the build folder, beside data.lib\n");
        return 2;
    }
    LoadScenes();
    MakeSdlPictures();

    benchmark::RegisterBenchmark("memcpy/frame", Memcpy);
    const char* drawers[] = {"ours", "sdl-add", "sdl-keyed"};
    for (const Scene& s : scenes)
        for (bool withParts : {false, true})
            for (int drawer = 0; drawer < 3; ++drawer) {
                const std::string name =
                    s.name + (withParts ? "/parts/" : "/frame/") + drawers[drawer];
                benchmark::RegisterBenchmark(name.c_str(), Frame, &s, drawer, withParts);
            }

    static const std::vector<Picture> pictures = [] {
        std::vector<int32_t> meteors;
        for (int i = 1; i <= 8; ++i)
            for (const int32_t* frames : {asteroid1Sprites, asteroid2Sprites, asteroid3Sprites})
                meteors.push_back(frames[i]);
        return std::vector<Picture>{
            {"ship", {playerSprite}, 290, 410},
            {"ship-loading",
             {shipLoadSprites[0], shipLoadSprites[1], shipLoadSprites[2], shipLoadSprites[3]},
             290,
             410},
            {"saucer", {alienSprite}, 300, 200},
            {"missile", {missileSprite}, 320, 250},
            {"missile2", {missile2Sprite}, 320, 250},
            {"red", {redSprite}, 320, 250},
            {"mines", {mineSprites[0], mineSprites[1]}, 320, 250},
            {"meteors", meteors, 300, 200},
            {"vexan", {vexanSprites[0], vexanSprites[1]}, 278, 186},
        };
    }();
    for (const Picture& p : pictures)
        for (bool sdl : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("picture/") + p.name + (sdl ? "/sdl-rle" : "/ours")).c_str(),
                OnePicture, &p, sdl);
    MakeSdlHudLine();
    for (bool sdl : {false, true}) {
        benchmark::RegisterBenchmark(
            (std::string("picture/glyph") + (sdl ? "/sdl-rle" : "/ours")).c_str(), Text, &oneGlyph,
            sdl);
        benchmark::RegisterBenchmark(
            (std::string("picture/hud-line") + (sdl ? "/sdl-rle" : "/ours")).c_str(), Text,
            &hudLine, sdl);
    }
    benchmark::RegisterBenchmark("picture/hud-line-new/ours", NewHudLine);
    const char* kinds[] = {"explosions", "smoke", "enemy-shots", "meteors"};
    for (int kind = Explosions; kind <= Meteors; ++kind)
        for (bool last : {false, true}) {
            const std::string name =
                std::string("objects/") + kinds[kind] + (last ? "/all-retired" : "/drawn");
            auto* b = benchmark::RegisterBenchmark(name.c_str(), Objects, ObjectKind(kind), last);
            if (kind == Meteors)
                b->Arg(1)->Arg(10)->Arg(60);
            else
                b->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(4000);
        }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseDisplay();
    return 0;
}
