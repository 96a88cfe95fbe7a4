// The starting high-score table: invented pilots' call signs.
#include "tools/assets/Art.h"

namespace art {

std::vector<uint8_t> StartingHighScores() {
    const struct {
        const char* name;
        int32_t score, level;
    } table[10] = {{"NOVA", 2500, 24},   {"RAZORBACK", 2000, 20}, {"VEGA", 1600, 17},
                   {"QUASAR", 1250, 14}, {"ORBITER", 1000, 12},   {"NEBULA", 750, 10},
                   {"COMET", 500, 8},    {"PULSAR", 350, 6},      {"STARDUST", 200, 4},
                   {"ROOKIE", 100, 2}};
    std::vector<uint8_t> out;
    for (const auto& e : table) {
        std::string name = e.name;
        // resize pads a short name with spaces and would cut a long one, so the field is always 10
        // bytes: VEGA gains six spaces. Two 32-bit numbers make the row 18 bytes, and ten rows the
        // 180 that Pack.cpp checks for.
        name.resize(10, ' ');
        out.insert(out.end(), name.begin(), name.end());
        Put32(out, static_cast<uint32_t>(e.score));
        Put32(out, static_cast<uint32_t>(e.level));
    }
    return out;
}

} // namespace art
