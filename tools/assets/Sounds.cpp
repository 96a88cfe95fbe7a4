// The six sounds, synthesised at 22050 Hz.
#include "tools/assets/Art.h"
#include "tools/assets/Shapes.h"

#include <cmath>

namespace art {

namespace {

using Wave = std::vector<float>;
constexpr float kFs = static_cast<float>(kRate);

Wave Silence(float seconds) {
    return Wave(static_cast<size_t>(seconds * kFs + 0.5f), 0.0f);
}

float Noise(Rng& rng) {
    return rng.Uniform() * 2 - 1;
}

// One-pole low-pass with a cutoff in Hz.
struct LowPass {
    float y = 0;
    float Step(float x, float cutoff) {
        float a = 1 - std::exp(-2 * kPi * cutoff / kFs);
        y += a * (x - y);
        return y;
    }
};

// Two-pole resonator, unity-ish gain at its centre.
struct Resonator {
    float y1 = 0, y2 = 0;
    float Step(float x, float freq, float bandwidth) {
        float r = std::exp(-kPi * bandwidth / kFs);
        float a1 = 2 * r * std::cos(2 * kPi * freq / kFs), a2 = -r * r;
        float y = (1 - r) * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

std::vector<int16_t> Finish(Wave w, float peak) {
    float m = 1e-9f;
    for (float v : w)
        m = std::max(m, std::fabs(v));
    std::vector<int16_t> out(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(w[i] / m * peak, -1.0f, 1.0f) * 32767));
    return out;
}

// Fades the very ends so a one-shot sound starts and stops without a click.
void Ends(Wave& w, float in = 0.002f, float out = 0.01f) {
    size_t a = static_cast<size_t>(in * kFs), b = static_cast<size_t>(out * kFs);
    for (size_t i = 0; i < a && i < w.size(); ++i)
        w[i] *= i / float(a);
    for (size_t i = 0; i < b && i < w.size(); ++i)
        w[w.size() - 1 - i] *= i / float(b);
}

// A laser zap: a square-saw blend whose pitch falls exponentially.
Wave Zap() {
    Wave w = Silence(0.26f);
    Rng rng(11);
    LowPass lp;
    float phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        float t = i / kFs;
        float f = 1650 * std::exp(-t * 11) + 170;
        phase += f / kFs;
        phase -= std::floor(phase);
        float sq = phase < 0.5f ? 1.0f : -1.0f, saw = 2 * phase - 1;
        float v = 0.55f * sq + 0.45f * saw + 0.25f * Noise(rng) * std::exp(-t * 60);
        v = lp.Step(v, 5200 * std::exp(-t * 6) + 600);
        w[i] = v * std::exp(-t * 13);
    }
    Ends(w);
    return w;
}

// The engine: a turbine's hum, two detuned saws near 110 Hz whose
// harmonics carry it on small speakers, a whine above them, and a throaty
// band of noise; a soft sub tone under it all. Every part is a whole number
// of periods of the loop, so its end runs into its start.
Wave Engine() {
    const int n = 33075; // 1.5 s
    Wave w(n, 0.0f);
    // Each oscillator starts at its own phase, so their wraps never line up.
    auto cycles = [n](int i, int k) {
        double ph = static_cast<double>(i) * k / n + k * 0.618034;
        return static_cast<float>(ph - std::floor(ph));
    };
    Rng rng(23);
    Wave noise(n);
    for (float& v : noise)
        v = Noise(rng);
    for (int i = 0; i < n; ++i) {
        float s1 = 2 * cycles(i, 166) - 1;             // 110.7 Hz
        float s2 = 2 * cycles(i, 167) - 1;             // 111.3 Hz
        float sub = std::sin(2 * kPi * cycles(i, 83)); // 55.3 Hz
        float whine =
            std::sin(2 * kPi * cycles(i, 664)) + 0.4f * std::sin(2 * kPi * cycles(i, 997));
        float throb = 0.78f + 0.22f * std::sin(2 * kPi * cycles(i, 6)); // 4 Hz
        w[i] = (0.42f * s1 + 0.42f * s2) * throb + 0.3f * sub + 0.07f * whine;
    }
    // Filters run round the loop twice; the second lap is the steady state,
    // which is periodic too.
    // The hum loses most of its fundamental, which small speakers cannot
    // play anyway; its harmonics keep the pitch.
    LowPass tone, tone2, body, body2, nl, nh;
    for (int lap = 0; lap < 2; ++lap)
        for (int i = 0; i < n; ++i) {
            float t = tone2.Step(tone.Step(w[i], 1900), 2600);
            t -= body.Step(t, 260);
            t -= 0.7f * body2.Step(t, 260);
            float lo = nl.Step(noise[i], 1400);
            float band = lo - nh.Step(lo, 350);
            if (lap == 1)
                w[i] = t + 0.55f * band * (0.75f + 0.25f * std::sin(2 * kPi * cycles(i, 8)));
        }
    // Start the loop where it crosses zero on its gentlest rising step: any
    // turn of a periodic loop is as seamless, and this one neither starts
    // nor ends with a jump.
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (w[i - 1] < 0 && w[i] >= 0 && (!best || w[i] - w[i - 1] < w[best] - w[best - 1]))
            best = i;
    std::rotate(w.begin(), w.begin() + best, w.end());
    return w;
}

// Noise through a falling low-pass over a low sine thump.
Wave Boom(float seconds, float decay, float thumpFrom, float thumpTo, uint32_t seed,
          float thumpLevel = 0.75f) {
    Wave w = Silence(seconds);
    Rng rng(seed);
    LowPass a, b;
    float phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        float t = i / kFs;
        float cutoff = 200 + 5800 * std::exp(-t * 7 / decay);
        float v = b.Step(a.Step(Noise(rng), cutoff), cutoff);
        float crackle = rng.Uniform() < 0.004f * std::exp(-t * 3) ? Noise(rng) * 2.5f : 0.0f;
        float env = std::exp(-t / decay) * std::min(1.0f, t / 0.003f);
        phase += (thumpTo + (thumpFrom - thumpTo) * std::exp(-t * 9)) / kFs;
        float thump = std::sin(2 * kPi * phase) * std::exp(-t / (decay * 0.6f));
        w[i] = (2.4f * v + crackle * 0.3f) * env + thumpLevel * thump;
    }
    Ends(w);
    return w;
}

// A saucer bursting: the boom under a bright crack of tearing metal, so it
// sounds at least as loud as the shot that caused it.
Wave EnemyBoom() {
    Wave w = Boom(0.8f, 0.22f, 120, 45, 31, 0.4f);
    Rng rng(37);
    LowPass lp, lp2;
    for (size_t i = 0; i < w.size(); ++i) {
        float t = i / kFs;
        float x = Noise(rng);
        float bright = lp2.Step(x - lp.Step(x, 900), 5000);
        float env = std::exp(-t / 0.07f) * std::min(1.0f, t / 0.002f);
        float rattle = 0.6f + 0.4f * std::sin(2 * kPi * 31 * t);
        w[i] += 4.0f * bright * env * rattle;
    }
    // Driven into a soft limit: dense and loud rather than one spike tall.
    float m = 1e-9f;
    for (float v : w)
        m = std::max(m, std::fabs(v));
    for (float& v : w)
        v = std::tanh(3.0f * v / m);
    Ends(w);
    return w;
}

// The ship's long explosion: three blasts and a rumble that dies away.
Wave PlayerDeath() {
    Wave w = Silence(2.6f);
    const struct {
        float at, gain, decay, from, to;
    } blasts[] = {
        {0.0f, 1.0f, 0.45f, 120, 38}, {0.32f, 0.7f, 0.3f, 95, 40}, {0.78f, 0.8f, 0.6f, 80, 30}};
    uint32_t seed = 40;
    for (const auto& b : blasts) {
        Wave one = Boom(2.6f - b.at, b.decay, b.from, b.to, seed++);
        size_t off = static_cast<size_t>(b.at * kFs);
        for (size_t i = 0; i < one.size() && off + i < w.size(); ++i)
            w[off + i] += one[i] * b.gain;
    }
    Rng rng(49);
    LowPass lp, lp2;
    for (size_t i = 0; i < w.size(); ++i) {
        float t = i / kFs;
        float rumble = lp2.Step(lp.Step(Noise(rng), 160), 160) * 6;
        w[i] += rumble * std::exp(-t / 0.9f) * std::min(1.0f, t / 0.05f);
    }
    // A little drive: the ship's end is the loudest thing in the game.
    float m = 1e-9f;
    for (float v : w)
        m = std::max(m, std::fabs(v));
    for (float& v : w)
        v = std::tanh(2.0f * v / m);
    Ends(w);
    return w;
}

// A crisp impact: a short bright burst and an inharmonic metallic ring.
Wave Impact() {
    Wave w = Silence(0.34f);
    Rng rng(57);
    LowPass lp;
    const float partials[][3] = {{1723, 1.0f, 0.09f}, {2491, 0.7f, 0.07f}, {3318, 0.55f, 0.05f},
                                 {4607, 0.4f, 0.04f}, {5870, 0.3f, 0.03f}, {987, 0.5f, 0.12f}};
    for (size_t i = 0; i < w.size(); ++i) {
        float t = i / kFs;
        float x = Noise(rng);
        float burst = (x - lp.Step(x, 2500)) * std::exp(-t / 0.012f) * 1.6f;
        float ring = 0;
        for (const auto& p : partials)
            ring += p[1] * std::sin(2 * kPi * p[0] * t) * std::exp(-t / p[2]);
        w[i] = burst + 0.35f * ring;
    }
    Ends(w, 0.0005f, 0.02f);
    return w;
}

// The commander's laugh: a glottal pulse train through the formants of an
// open "a", each syllable opened by a breathy "h". Four syllables, none like
// another: a short bark, a quicker one below it, one that jumps up, and a
// long gloating "haaa" that sinks away with a tremble.
Wave Laugh() {
    const struct {
        float start, length, pitchFrom, pitchTo, bright;
    } syllables[] = {
        {0.00f, 0.19f, 152, 134, 1.0f},
        {0.26f, 0.14f, 136, 124, 0.9f},
        {0.45f, 0.17f, 168, 146, 1.1f},
        {0.70f, 0.42f, 140, 92, 0.85f},
    };
    Wave w = Silence(1.22f);
    Rng rng(71);
    Resonator f1, f2, f3;
    float phase = 0, prev = 0, jitter = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        float t = i / kFs;
        int k = 0;
        while (k < 3 && t >= syllables[k + 1].start - 0.02f)
            ++k;
        const auto& syl = syllables[k];
        float local = t - syl.start, u = Clamp01(local / syl.length);
        // A pitch that falls through the syllable, a little unsteady, and a
        // tremble on the long last one.
        float tremble = k == 3 ? 0.035f * Smooth(0.1f, 0.3f, local) * std::sin(2 * kPi * 6.5f * t)
                               : 0.012f * std::sin(2 * kPi * 5.5f * t);
        float f0 =
            (syl.pitchFrom + (syl.pitchTo - syl.pitchFrom) * u * (2 - u)) * (1 + tremble + jitter);
        phase += f0 / kFs;
        if (phase >= 1) {
            phase -= 1;
            jitter = 0.02f * (rng.Uniform() - 0.5f); // each period a touch off
        }
        // Rosenberg pulse; its slope is what the vocal tract hears.
        float g = phase < 0.42f  ? 0.5f * (1 - std::cos(kPi * phase / 0.42f))
                  : phase < 0.6f ? std::cos(kPi * (phase - 0.42f) / 0.36f)
                                 : 0.0f;
        float source = (g - prev) * 12;
        prev = g;
        float breathOn = local >= 0 && local < syl.length
                             ? Smooth(0.0f, 0.01f, local) * (1 - Smooth(0.03f, 0.07f, local))
                             : 0.0f;
        float voiceOn = local >= 0 ? Smooth(0.035f, 0.06f, local) *
                                         (1 - Smooth(syl.length - 0.06f, syl.length + 0.02f, local))
                                   : 0.0f;
        float x = source * voiceOn + Noise(rng) * (0.45f * breathOn + 0.04f * voiceOn);
        // The vowel darkens a little as each syllable falls.
        float open = syl.bright * (1 - 0.12f * u);
        float y = 1.0f * f1.Step(x, 760 * open, 90) + 0.7f * f2.Step(x, 1180 * open, 110) +
                  0.3f * f3.Step(x, 2550, 170);
        w[i] = y;
    }
    Ends(w);
    return w;
}

} // namespace

std::vector<Sound> AllSounds() {
    return {
        {"shot.wav", Finish(Zap(), 0.36f)},
        {"shipsnd.wav", Finish(Engine(), 0.42f)},
        {"eboom.wav", Finish(EnemyBoom(), 0.62f)},
        {"haha.wav", Finish(Laugh(), 0.75f)},
        {"playdie.wav", Finish(PlayerDeath(), 0.88f)},
        {"shothit.wav", Finish(Impact(), 0.75f)},
    };
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, data);
    for (int16_t s : samples)
        Put16(out, static_cast<uint16_t>(s));
    return out;
}

} // namespace art
