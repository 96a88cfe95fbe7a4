// The anchor of bench/window_figures.sh: a bare SDL program that shows a
// whole 640 x 480 RGB565 frame every 13 ms through the same window path as
// the game (the window's own pixels, no renderer, no OpenGL), converting the
// whole frame by a table each time and sleeping once per frame. Something in
// the picture moves, so every frame differs from the one before.
// Usage: bench_bare_presenter [SECONDS]   (default 30; the window's close ends it)
// BARE_FRAME_LOG=FILE: the wall clock of each presented frame in microseconds,
// one a line, as the game's ZORVANE_FRAME_LOG has it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "bare presenter: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("Bare presenter", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4) {
        std::fprintf(stderr, "bare presenter: no 32-bit window surface (%s)\n", SDL_GetError());
        return 1;
    }
    std::vector<uint32_t> native(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
        native[v] = SDL_MapRGB(surface->format, Uint8(r5 << 3 | r5 >> 2), Uint8(g6 << 2 | g6 >> 4),
                               Uint8(b5 << 3 | b5 >> 2));
    }
    std::vector<uint16_t> picture(640 * 480);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint16_t(i * 2654435761u >> 16);
    std::FILE* log = nullptr;
    if (const char* path = std::getenv("BARE_FRAME_LOG")) log = std::fopen(path, "w");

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
        if (log) {
            timespec t{};
            clock_gettime(CLOCK_REALTIME, &t);
            std::fprintf(log, "%lld\n", (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000);
            std::fflush(log);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
