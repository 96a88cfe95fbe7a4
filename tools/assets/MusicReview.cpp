// The pieces rendered for listening and measured: their levels against the
// kill sound's and how their loops join.
#include "tools/assets/Art.h"
#include "tools/assets/Music.h"

#include "platform/MusicSynth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace art {

namespace {

// Appends the low `bytes` bytes of `v`, lowest first: 0x1234 in 2 bytes goes out as 34 12. `bytes`
// must not pass 4, as the shift would then reach the width of `v`.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The A-weighting curve (IEC 61672) as a filter at `rate`: its six poles
// taken through the bilinear transform, one first-order section each, the
// gain made 1 at 1 kHz.
struct AWeighting {
    double b0[6], b1[6], a1[6];
    // The last input and output of each section. They carry over from call to call, so one object
    // serves one channel, fed in order.
    double x1[6] = {}, y1[6] = {};
    double gain = 1;

    explicit AWeighting(int rate) {
        // The transform puts c * (1 - 1/z) / (1 + 1/z) for s. Worked out, s / (s + w) gets b0 = c
        // / (c + w), b1 = -b0 and a1 = (c - w) / (c + w), with a1 added to the output, not
        // subtracted.
        const double c = 2.0 * rate;
        const double w[6] = {2 * M_PI * 20.598997, 2 * M_PI * 20.598997, 2 * M_PI * 107.65265,
                             2 * M_PI * 737.86223, 2 * M_PI * 12194.217, 2 * M_PI * 12194.217};
        for (int k = 0; k < 6; ++k) {
            // s / (s + w) for the first four (the curve's four zeros at 0 Hz), 1 / (s + w) after.
            const bool zeroAtDc = k < 4;
            a1[k] = (c - w[k]) / (c + w[k]);
            b0[k] = zeroAtDc ? c / (c + w[k]) : 1 / (c + w[k]);
            // Opposite weights cancel a constant input, which is the zero at 0 Hz; equal weights
            // cancel a signal alternating at half the rate.
            b1[k] = zeroAtDc ? -b0[k] : b0[k];
        }
        const std::complex<double> z = std::polar(1.0, 2 * M_PI * 1000.0 / rate);
        std::complex<double> h = 1;
        for (int k = 0; k < 6; ++k)
            h *= (b0[k] + b1[k] / z) / (1.0 - a1[k] / z);
        gain = 1 / std::abs(h);
    }
    double operator()(double x) {
        x *= gain;
        for (int k = 0; k < 6; ++k) {
            const double y = b0[k] * x + b1[k] * x1[k] + a1[k] * y1[k];
            // The old x1 and y1 have been used by now; both are replaced before x becomes the next
            // section's input.
            x1[k] = x;
            y1[k] = y;
            x = y;
        }
        return x;
    }
};

// Amplitude to decibels, 1.0 giving 0 and 0.5 about -6. The floor makes silence -180 instead of
// minus infinity.
double Db(double v) {
    return 20 * std::log10(std::max(v, 1e-9));
}

// The loudest mean square over `window` neighbouring values.
double LoudestMeanSquare(const std::vector<double>& v, size_t window) {
    // Input shorter than the window is averaged whole, and the lower bound of 1 avoids a division
    // by zero when `v` is empty, which gives 0.
    window = std::max<size_t>(1, std::min(window, v.size()));
    double run = 0, best = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // A running sum adds the newest square and drops the one that left: for 1, 2, 3 and a
        // window of 2 the sums are 5 and 13, so the result is 6.5.
        run += v[i] * v[i];
        if (i >= window) run -= v[i - window] * v[i - window];
        if (i + 1 >= window) best = std::max(best, run);
    }
    return best / double(window);
}

} // namespace

std::vector<int16_t> RenderLoop(const music::Score& score, size_t piece) {
    const uint64_t loop =
        uint64_t(std::llround(music::PieceSeconds(score.pieces[piece]) * kMusicRate));
    // Once round, then the loop itself, then the frame that follows it.
    const std::vector<float> all = music::RenderPiece(score, piece, kMusicRate, 2 * loop + 1);
    // Two samples a frame, and one frame more than the loop; callers cut that one off before they
    // write or measure the loop.
    std::vector<int16_t> out(size_t(loop + 1) * 2);
    // 2 * loop counts samples here, so it skips exactly one time round. Clamping comes before the
    // narrowing to 16 bits, so a peak over full scale flattens instead of wrapping to the other
    // sign.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(
            std::lrint(std::clamp(all[size_t(2 * loop) + i] * 32767.0f, -32768.0f, 32767.0f)));
    return out;
}

std::vector<uint8_t> EncodeStereoWav(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    const uint32_t bytes = uint32_t(samples.size() * 2);
    for (char c : std::string("RIFF"))
        out.push_back(uint8_t(c));
    // The size of all that follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // chunk's header, then the samples.
    PutLe(out, 36 + bytes, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(uint8_t(c));
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 2, 2);
    PutLe(out, kMusicRate, 4);
    PutLe(out, kMusicRate * 4, 4);
    PutLe(out, 4, 2);
    PutLe(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(uint8_t(c));
    PutLe(out, bytes, 4);
    for (int16_t s : samples)
        PutLe(out, uint16_t(s), 2);
    return out;
}

std::string RenderMusic(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const music::Score score = ComposeMusic();
    std::string said;
    for (size_t p = 0; p < score.pieces.size(); ++p) {
        std::vector<int16_t> loop = RenderLoop(score, p);
        loop.resize(loop.size() - 2); // the frame after the loop is not part of it
        const std::string path = folder + "/" + score.pieces[p].name + ".wav";
        WriteFile(path, EncodeStereoWav(loop));
        char line[300];
        std::snprintf(line, sizeof line,
                      "zorvane-assets: wrote %s (%s, %u beats a minute, %.1f s)\n", path.c_str(),
                      score.pieces[p].key.c_str(), unsigned(score.pieces[p].beatsPerMinute),
                      double(loop.size() / 2) / kMusicRate);
        said += line;
    }
    return said;
}

// Levels are taken per channel and the higher one is kept, 1.0 being full scale. `following`, if
// given, points at the two samples of the frame that comes next; without it ownStep keeps its
// default.
MusicFigures MeasureStereo(const std::vector<int16_t>& samples, int rate,
                           const int16_t* following) {
    MusicFigures f;
    const size_t frames = samples.size() / 2;
    // A single frame has no step to its neighbour, and the median at the end needs at least one.
    if (frames < 2) return f;
    f.seconds = double(frames) / rate;
    std::vector<int> steps;
    steps.reserve(samples.size());
    for (int c = 0; c < 2; ++c) {
        std::vector<double> plain(frames), weighted(frames);
        AWeighting a(rate);
        double sum = 0, wsum = 0;
        for (size_t i = 0; i < frames; ++i) {
            const double v = samples[2 * i + size_t(c)] / 32768.0;
            plain[i] = v;
            weighted[i] = a(v);
            sum += v * v;
            wsum += weighted[i] * weighted[i];
            f.peak = std::max(f.peak, std::fabs(v));
            if (i > 0)
                steps.push_back(std::abs(int(samples[2 * i + size_t(c)]) -
                                         int(samples[2 * (i - 1) + size_t(c)])));
        }
        f.rms = std::max(f.rms, std::sqrt(sum / double(frames)));
        f.aRms = std::max(f.aRms, std::sqrt(wsum / double(frames)));
        const size_t window = size_t(rate / 10);
        f.loudest = std::max(f.loudest, std::sqrt(LoudestMeanSquare(plain, window)));
        f.aLoudest = std::max(f.aLoudest, std::sqrt(LoudestMeanSquare(weighted, window)));
        const int first = samples[size_t(c)], last = samples[2 * (frames - 1) + size_t(c)];
        // The jump heard when the last frame is followed by the first. Set against ownStep, the
        // jump the music itself makes at that point, it shows whether the join stands out.
        f.seamStep = std::max(f.seamStep, std::abs(first - last));
        if (following) f.ownStep = std::max(f.ownStep, std::abs(int(following[c]) - last));
    }
    // The median over both channels, found without a full sort. It takes the upper of the two
    // middle values: 1, 2, 3, 9 gives 3.
    std::nth_element(steps.begin(), steps.begin() + ptrdiff_t(steps.size() / 2), steps.end());
    f.typicalStep = steps[steps.size() / 2];
    return f;
}

std::vector<int16_t> KillSoundAtMusicRate() {
    for (const Sound& s : AllSounds()) {
        if (s.name != "eboom.wav") continue;
        // As the device's mixer takes it: each frame between the two around it.
        const size_t n = s.samples.size();
        const uint64_t frames = uint64_t(n) * kMusicRate / kRate;
        std::vector<int16_t> out(size_t(frames) * 2);
        for (uint64_t i = 0; i < frames; ++i) {
            const uint64_t at = i * kRate;
            // With kMusicRate twice kRate, frame 3 falls halfway between samples 1 and 2. The last
            // sample has no right neighbour and stands in for it.
            const size_t i0 = size_t(at / kMusicRate), i1 = std::min(i0 + 1, n - 1);
            const int64_t part = int64_t(at % kMusicRate);
            const int64_t s0 = s.samples[i0], s1 = s.samples[i1];
            out[2 * i] = out[2 * i + 1] = int16_t(s0 + (s1 - s0) * part / kMusicRate);
        }
        return out;
    }
    throw std::logic_error("no kill sound");
}

std::string MusicTable(const music::Score& score) {
    const MusicFigures kill = MeasureStereo(KillSoundAtMusicRate(), kMusicRate);
    std::string out = "piece   key       tempo  length    peak     RMS   A-RMS  loudest 0.1 s (A)  "
                      "under the kill sound (A)   seam  own step  typical step\n";
    char line[300];
    for (size_t p = 0; p < score.pieces.size(); ++p) {
        const music::Piece& piece = score.pieces[p];
        std::vector<int16_t> loop = RenderLoop(score, p);
        // Copied out before the resize drops it from the loop.
        const int16_t following[2] = {loop[loop.size() - 2], loop[loop.size() - 1]};
        loop.resize(loop.size() - 2);
        const MusicFigures f = MeasureStereo(loop, kMusicRate, following);
        // The two differences are kill sound minus piece, so a positive number means the music is
        // quieter: -6 against -20 gives 14.
        std::snprintf(line, sizeof line,
                      "%-7s %-9s %5u %6.1f s %7.1f %7.1f %7.1f %8.1f (%6.1f) %17.1f (%5.1f) %6d "
                      "%9d %13d\n",
                      piece.name.c_str(), piece.key.c_str(), unsigned(piece.beatsPerMinute),
                      f.seconds, Db(f.peak), Db(f.rms), Db(f.aRms), Db(f.loudest), Db(f.aLoudest),
                      Db(kill.loudest) - Db(f.loudest), Db(kill.aLoudest) - Db(f.aLoudest),
                      f.seamStep, f.ownStep, f.typicalStep);
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "(at %d Hz, music volume 100; the kill sound eboom.wav as played there: peak "
                  "%.1f, loudest 0.1 s %.1f (A %.1f); levels in dB of full scale)\n",
                  kMusicRate, Db(kill.peak), Db(kill.loudest), Db(kill.aLoudest));
    return out + line;
}

} // namespace art
