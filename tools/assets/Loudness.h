// What the sounds measure: length, level, level as the ear weighs it (the
// A-weighting curve), how much of them a small speaker can play, and how the
// loop joins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Sound;

struct SoundFigures {
    double seconds = 0;
    double peak = 0;     // of full scale, 0..1
    double rms = 0;      // of full scale
    double aRms = 0;     // A-weighted, of full scale
    double aLoudest = 0; // A-weighted, over its loudest 100 ms
    double above200 = 0; // share of its energy above 200 Hz
    int first = 0, last = 0;
    int seamStep = 0;    // from the last sample back to the first
    int typicalStep = 0; // the median step between neighbouring samples
};

SoundFigures MeasureSound(const std::vector<int16_t>& samples, int rate);

// The table printed by zorvane-assets --sounds (levels in dB of full scale).
std::string SoundTable(const std::vector<Sound>& sounds);

} // namespace art
