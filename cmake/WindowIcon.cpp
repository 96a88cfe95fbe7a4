// zorvane-window-icon SIZE HEADER: the player's ship, as the desktop icon
// draws it, written as a C++ header of RGBA bytes that the SDL host compiles
// in and sets on its window (docks and task switchers show it).
#include "tools/assets/Art.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 256) {
        std::fprintf(stderr, "usage: zorvane-window-icon SIZE HEADER (SIZE 8 to 256)\n");
        return 2;
    }
    try {
        const std::vector<uint8_t> rgba = art::PlayerIconRgba(size);
        std::FILE* out = std::fopen(argv[2], "w");
        if (!out) {
            std::perror(argv[2]);
            return 1;
        }
        std::fprintf(out,
                     "// Made by zorvane-window-icon at build time: do not edit.\n"
                     "#pragma once\n"
                     "namespace window_icon {\n"
                     "constexpr int size = %d;\n"
                     "constexpr unsigned char rgba[] = {",
                     size);
        for (size_t i = 0; i < rgba.size(); ++i)
            std::fprintf(out, "%s%u,", i % 16 == 0 ? "\n" : "", unsigned(rgba[i]));
        std::fprintf(out, "\n};\n} // namespace window_icon\n");
        if (std::fclose(out) != 0) {
            std::perror(argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane-window-icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
