/*
 * Measures how loud each sound is, how its energy is spread and how its end meets its start, and
 * prints the figures as a table. SoundTable passes each sound to MeasureSound, which takes the
 * plain levels from the samples, then transforms them, weights the spectrum with AWeight and
 * transforms back to get the weighted levels in time. Levels stay fractions of full scale until
 * SoundTable turns them into decibels through Db.
 */
#include "tools/assets/Loudness.h"

#include "tools/assets/Art.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace art {

namespace {

using Complex = std::complex<double>;

// In-place radix-2 transform; `inverse` leaves the result scaled by n.
void Fft(std::vector<Complex>& a, bool inverse) {
    // The length must be a power of two: the halving below relies on it. This first loop puts the
    // elements in bit-reversed order, with j the mirror of i; swapping only when i < j keeps a
    // pair from being swapped back.
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        const Complex step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            Complex w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The A-weighting curve (IEC 61672), 1 at 1 kHz.
double AWeight(double f) {
    const double f2 = f * f;
    auto raw = [](double f2) {
        const double a = 12194.0 * 12194.0, b = 20.6 * 20.6, c = 107.7 * 107.7, d = 737.9 * 737.9;
        return a * f2 * f2 / ((f2 + b) * std::sqrt((f2 + c) * (f2 + d)) * (f2 + a));
    };
    return raw(f2) / raw(1000.0 * 1000.0);
}

double Db(double v) {
    // The floor keeps silence finite: 0 becomes -180 dB.
    return 20 * std::log10(std::max(v, 1e-9));
}

} // namespace

SoundFigures MeasureSound(const std::vector<int16_t>& samples, int rate) {
    SoundFigures f;
    const size_t n = samples.size();
    // With fewer than two samples there is no step to take a median of, so all figures stay zero.
    if (n < 2) return f;
    f.seconds = double(n) / rate;
    size_t m = 1;
    // At least half the buffer is zeros, so what the weighting smears past the end falls into
    // silence instead of wrapping round onto the start. 3 samples get a buffer of 8.
    while (m < 2 * n)
        m <<= 1;
    std::vector<Complex> spectrum(m);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double v = samples[i] / 32768.0;
        spectrum[i] = v;
        sum += v * v;
        f.peak = std::max(f.peak, std::fabs(v));
    }
    f.rms = std::sqrt(sum / double(n));

    // Weight the spectrum and go back: the weighted sound, in time.
    Fft(spectrum, false);
    double high = 0, all = 0;
    for (size_t k = 0; k < m; ++k) {
        // Bins above m / 2 mirror those below and stand for the same frequencies. Weighting both
        // alike keeps the sound real after the way back.
        const double hz = double(std::min(k, m - k)) * rate / double(m);
        // Energy is read before the bin is weighted, so above200 describes the plain sound.
        const double e = std::norm(spectrum[k]);
        all += e;
        if (hz > 200) high += e;
        spectrum[k] *= AWeight(hz);
    }
    f.above200 = all > 0 ? high / all : 0;
    Fft(spectrum, true);
    std::vector<double> weighted(n);
    double wsum = 0;
    for (size_t i = 0; i < n; ++i) {
        // Dividing by m undoes the scale the inverse transform leaves.
        weighted[i] = spectrum[i].real() / double(m);
        wsum += weighted[i] * weighted[i];
    }
    f.aRms = std::sqrt(wsum / double(n));
    // A tenth of a second, or the whole sound if it is shorter. The running sum adds the newest
    // square and drops the one leaving the window; only full windows compete for the loudest.
    const size_t window = std::min(n, static_cast<size_t>(rate / 10));
    double run = 0, best = 0;
    for (size_t i = 0; i < n; ++i) {
        run += weighted[i] * weighted[i];
        if (i >= window) run -= weighted[i - window] * weighted[i - window];
        if (i + 1 >= window) best = std::max(best, run);
    }
    f.aLoudest = std::sqrt(best / double(window));

    f.first = samples.front();
    f.last = samples.back();
    f.seamStep = std::abs(int(samples.front()) - int(samples.back()));
    std::vector<int> steps;
    for (size_t i = 1; i < n; ++i)
        steps.push_back(std::abs(int(samples[i]) - int(samples[i - 1])));
    // Only the middle element needs its sorted place; for an even count it is the upper of the two
    // middle ones.
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    f.typicalStep = steps[steps.size() / 2];
    return f;
}

std::string SoundTable(const std::vector<Sound>& sounds) {
    std::string out = "sound          length    peak     RMS   A-RMS  A-loudest 0.1 s  >200 Hz"
                      "   first    last   seam  typical step\n";
    char line[200];
    for (const Sound& s : sounds) {
        const SoundFigures f = MeasureSound(s.samples, kRate);
        std::snprintf(line, sizeof line,
                      "%-12s %6.3f s %7.1f %7.1f %7.1f %16.1f %7.0f%% %7d %7d %6d %13d\n",
                      s.name.c_str(), f.seconds, Db(f.peak), Db(f.rms), Db(f.aRms), Db(f.aLoudest),
                      100 * f.above200, f.first, f.last, f.seamStep, f.typicalStep);
        out += line;
    }
    return out + "(levels in dB of full scale)\n";
}

} // namespace art
