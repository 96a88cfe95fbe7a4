// The anchors of bench/window_figures.sh: bare SDL programs that show a whole
// 640 x 480 RGB565 frame every 13 ms, sleeping once per frame, each the way a
// careful SDL programmer would write it; the script measures each and takes
// the leanest. Something in the picture moves, so every frame differs from the
// one before.
//   --mode blit      SDL_BlitSurface of an RGB565 surface onto the window's
//                    surface (SDL converts), then SDL_UpdateWindowSurface;
//   --mode texture   a streaming RGB565 texture of the renderer SDL picks
//                    (SDL_RENDER_DRIVER chooses another), updated, copied and
//                    presented;
//   --mode table     the window's surface written by a table of the window's
//                    pixel for each of the 65,536 values (the game's own way);
//   --mode minimal   start-up only: a window, its surface filled black and
//                    shown once, then nothing but the event queue until the
//                    end (the start-up anchor).
// Usage: bench_bare_presenter [--mode MODE] [SECONDS]   (default blit, 30 s;
// the window's close ends it)
// BARE_FRAME_LOG=FILE: the wall clock of each presented frame in microseconds,
// one a line, as the game's ZORVANE_FRAME_LOG has it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::FILE* frameLog = nullptr;

void LogFrame() {
    if (!frameLog) return;
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    std::fprintf(frameLog, "%lld\n", (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000);
    std::fflush(frameLog);
}

int Fail(const char* what) {
    std::fprintf(stderr, "bare presenter: %s: %s\n", what, SDL_GetError());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = "blit";
    double seconds = 30.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            mode = argv[++i];
        else
            seconds = std::atof(argv[i]);
    }
    if (mode != "blit" && mode != "texture" && mode != "table" && mode != "minimal") {
        std::fprintf(stderr, "bare presenter: no mode '%s' (blit, texture, table, minimal)\n",
                     mode.c_str());
        return 2;
    }
    if (const char* path = std::getenv("BARE_FRAME_LOG")) frameLog = std::fopen(path, "w");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
    // The window's own pixels, shown by X11 itself, not through OpenGL (the
    // software renderer's too, which draws into them).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("Bare presenter", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_SHOWN);
    if (!window) return Fail("SDL_CreateWindow");

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    if (mode == "texture") {
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) return Fail("SDL_CreateRenderer");
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                    640, 480);
        if (!texture) return Fail("SDL_CreateTexture");
    } else {
        surface = SDL_GetWindowSurface(window);
        if (!surface) return Fail("SDL_GetWindowSurface");
    }

    if (mode == "minimal") {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window);
        LogFrame();
        const Uint32 start = SDL_GetTicks();
        for (bool quit = false; !quit && SDL_GetTicks() - start < Uint32(seconds * 1000);) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 100)) quit = e.type == SDL_QUIT;
        }
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }

    std::vector<uint16_t> picture(640 * 480);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint16_t(i * 2654435761u >> 16);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture.data(), 640, 480, 16, 640 * 2,
                                                             SDL_PIXELFORMAT_RGB565);
    if (!source) return Fail("SDL_CreateRGBSurfaceWithFormatFrom");
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    std::vector<uint32_t> native;
    if (mode == "table") {
        if (surface->format->BytesPerPixel != 4) {
            std::fprintf(stderr, "bare presenter: the table mode needs a 32-bit window surface\n");
            return 1;
        }
        native.resize(65536);
        for (uint32_t v = 0; v < 65536; ++v) {
            const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
            native[v] = SDL_MapRGB(surface->format, Uint8(r5 << 3 | r5 >> 2),
                                   Uint8(g6 << 2 | g6 >> 4), Uint8(b5 << 3 | b5 >> 2));
        }
    }

    const Uint32 start = SDL_GetTicks();
    Uint32 last = start - 13;
    for (int frame = 0;; ++frame) {
        const Uint32 now = SDL_GetTicks();
        if (now - last < 13) {
            SDL_Delay(13 - (now - last));
            continue;
        }
        last = now;
        if (now - start > Uint32(seconds * 1000)) break;
        SDL_Event e;
        bool quit = false;
        while (SDL_PollEvent(&e))
            quit = quit || e.type == SDL_QUIT;
        if (quit) break;
        // A 64-pixel band of the picture moves down a line a frame.
        const int band = frame % 416;
        for (int y = band; y < band + 64; ++y)
            for (int x = 0; x < 640; ++x)
                picture[size_t(y) * 640 + x] ^= 0x0841;
        if (mode == "texture") {
            SDL_UpdateTexture(texture, nullptr, picture.data(), 640 * 2);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        } else if (mode == "blit") {
            SDL_BlitSurface(source, nullptr, surface, nullptr);
            SDL_UpdateWindowSurface(window);
        } else {
            if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
            for (int y = 0; y < 480; ++y) {
                uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                            y * surface->pitch);
                const uint16_t* in = picture.data() + size_t(y) * 640;
                for (int x = 0; x < 640; ++x)
                    out[x] = native[in[x]];
            }
            if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
            SDL_UpdateWindowSurface(window);
        }
        LogFrame();
    }
    SDL_FreeSurface(source);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
