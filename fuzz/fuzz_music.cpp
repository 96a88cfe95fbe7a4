// Arbitrary bytes as the music's score (data.lib's "music.dat"): refused
// with a reason, or read, written back to the same bytes, and each piece
// played from its start for a moment at two rates, every sample a number.
// A crash or a sanitizer report is a fault.
#include "platform/MusicScore.h"
#include "platform/MusicSynth.h"

#include <cmath>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    music::Score score;
    std::string why;
    if (!music::DecodeScore(data, size, score, why)) {
        if (why.empty() || !score.pieces.empty()) __builtin_trap();
        return 0;
    }
    if (music::EncodeScore(score) != std::vector<uint8_t>(data, data + size)) __builtin_trap();
    for (size_t p = 0; p < score.pieces.size() && p < 4; ++p)
        for (int rate : {8000, 48000})
            for (float v : music::RenderPiece(score, p, rate, 3000))
                if (!std::isfinite(v)) __builtin_trap();
    return 0;
}
