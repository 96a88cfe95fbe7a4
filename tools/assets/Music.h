// The game's music, composed as data: three pieces (the title's, play's and
// the meteor shower's), each with a melody, harmony, a bass and drums, laid
// out bar by bar on the game's instruments. Played by the game's own
// synthesizer (platform/MusicSynth.h); the figures and renders here are for
// review.
#pragma once

#include "platform/MusicScore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// The score "music.dat" holds.
music::Score ComposeMusic();

// ---- review ----
// The rate the pieces are rendered and measured at, as most devices play them.
constexpr int kMusicRate = 44100;
// One loop of a piece as the game plays it once it has gone round (the
// notes ringing over from its end sound at its start), interleaved 16-bit
// stereo at full music volume: it loops seamlessly as it stands.
std::vector<int16_t> RenderLoop(const music::Score& score, size_t piece);
// A 16-bit stereo PCM RIFF/WAVE file at kMusicRate.
std::vector<uint8_t> EncodeStereoWav(const std::vector<int16_t>& samples);
// Writes DIR/NAME.wav for every piece; returns one line for each written.
std::string RenderMusic(const std::string& folder);
// The table zorvane-assets --sounds adds for the pieces: length, peak, RMS,
// the loudest 0.1 s plain and A-weighted against the kill sound's as the
// device plays it, and the loop's seam.
std::string MusicTable(const music::Score& score);

struct MusicFigures {
    double seconds = 0;
    double peak = 0; // of full scale, either channel
    double rms = 0, aRms = 0;
    double loudest = 0, aLoudest = 0; // over the loudest 100 ms of either channel
    int seamStep = 0;                 // from the last frame back to the first, either channel
    int ownStep = 0;                  // the step the unbroken render takes at the same place
    int typicalStep = 0;              // the median step between neighbouring samples
};
// Figures of interleaved stereo (a mono sound given as both channels alike).
// `following` is the frame that comes after the last in an unbroken
// render (for ownStep), or null.
MusicFigures MeasureStereo(const std::vector<int16_t>& samples, int rate,
                           const int16_t* following = nullptr);
// The kill sound (the enemy's explosion) as a device at kMusicRate plays it.
std::vector<int16_t> KillSoundAtMusicRate();

} // namespace art
