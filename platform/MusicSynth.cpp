#include "platform/MusicSynth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace music {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Log2E = 1.44269504088896340736;
// Pitch, vibrato and filter corners change once every this many frames.
constexpr uint32_t ControlFrames = 16;
// A level this small is silence: the voice is let go.
constexpr float Silent = 1.0e-3f;
// The echo holds at most this long a delay.
constexpr double EchoSeconds = 1.0;

// sin(x) for |x| <= pi / 2, by its series (enough terms for a double).
double SeriesSine(double x) {
    const double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n <= 11; ++n) {
        term *= -x2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

constexpr int SineSize = 1024;
const std::array<float, SineSize + 1>& SineTable() {
    static const std::array<float, SineSize + 1> table = [] {
        std::array<float, SineSize + 1> t{};
        for (int i = 0; i <= SineSize; ++i) {
            // Folded into the quarter turn where the series is exact.
            const double turns = double(i) / SineSize;
            double x = turns * 2 * Pi;
            double sign = 1;
            if (x > Pi) {
                x -= Pi;
                sign = -1;
            }
            if (x > Pi / 2) x = Pi - x;
            t[size_t(i)] = float(sign * SeriesSine(x));
        }
        return t;
    }();
    return table;
}

// A white noise sample in -1..1 from a xorshift generator.
float Noise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(int32_t(state)) * (1.0f / 2147483648.0f);
}

// The step of a band-limited wave at a jump (polyBLEP): t the phase, dt the step.
float Blep(float t, float dt) {
    if (t < dt) {
        const float x = t / dt;
        return x + x - x * x - 1;
    }
    if (t > 1 - dt) {
        const float x = (t - 1) / dt;
        return x * x + x + x + 1;
    }
    return 0;
}

float Oscillator(uint8_t wave, float t, float dt, float duty, uint32_t& noise) {
    switch (wave) {
    case WavePulse: {
        float s = t < duty ? 1.0f : -1.0f;
        float u = t - duty;
        if (u < 0) u += 1;
        return s + Blep(t, dt) - Blep(u, dt);
    }
    case WaveSaw:
        return 2 * t - 1 - Blep(t, dt);
    case WaveTriangle:
        return t < 0.5f ? 4 * t - 1 : 3 - 4 * t;
    case WaveSine:
        return Sine(t);
    default:
        return Noise(noise);
    }
}

// The factor that takes a level 1 - 1/e^4 of the way to its goal in `ms`.
float Approach(double ms, int rate) {
    const double frames = std::max(1.0, ms * rate / 1000.0);
    return float(Exp2(-4.0 * Log2E / frames));
}

// A one-pole filter's step towards its input for a corner at `hz`: w / (1 + w)
// for w = 2 pi hz / rate, close to 1 - e^-w where it matters and cheaper.
float FilterCoefficient(double hz, int rate) {
    const double w = 2 * Pi * std::clamp(hz, 10.0, 0.45 * rate) / rate;
    return float(w / (1 + w));
}

void Control(Voice& v, const Deck& deck) {
    const Instrument& ins = *v.instrument;
    double semitones = v.drop;
    v.drop *= v.dropFactor;
    if (v.vibratoDepth > 0 && v.age >= uint32_t(ins.vibratoDelayMs) * uint32_t(deck.rate) / 1000) {
        v.vibratoPhase += v.vibratoStep;
        if (v.vibratoPhase >= 1) v.vibratoPhase -= 1;
        const float tri = v.vibratoPhase < 0.5f ? 4 * v.vibratoPhase - 1 : 3 - 4 * v.vibratoPhase;
        semitones += v.vibratoDepth * tri;
    }
    const float factor = semitones == 0 ? 1.0f : float(Exp2(semitones / 12.0));
    v.step = std::min(0.45f, v.baseStep * factor);
    v.step2 = std::min(0.45f, v.step * v.detuneRatio);
    if (ins.filter != FilterNone)
        v.filterA = FilterCoefficient(ins.cutoffHz + double(ins.envelopeHz) * v.level, deck.rate);
}

void NoteOn(Deck& deck, uint32_t track, const Note& note, int transpose) {
    const Track& t = deck.piece->tracks[track];
    const Instrument& ins = deck.score->instruments[t.instrument];
    Voice* pool = deck.voices.data() + size_t(track) * VoicesPerTrack;
    // A free voice, else the quietest releasing one, else the oldest.
    Voice* chosen = nullptr;
    for (int i = 0; i < VoicesPerTrack && !chosen; ++i)
        if (!pool[i].active) chosen = &pool[i];
    for (int i = 0; i < VoicesPerTrack && !chosen; ++i)
        if (pool[i].released && (!chosen || pool[i].level < chosen->level)) chosen = &pool[i];
    if (!chosen) {
        chosen = &pool[0];
        for (int i = 1; i < VoicesPerTrack; ++i)
            if (pool[i].age > chosen->age) chosen = &pool[i];
    }
    Voice& v = *chosen;
    const int rate = deck.rate;
    const int pitch = std::clamp(int(note.pitch) + transpose, 0, 127);
    v = Voice{};
    v.active = true;
    v.instrument = &ins;
    v.track = track;
    v.framesLeft = uint32_t(std::max(1.0, note.length * deck.framesPerRow));
    v.baseStep = float(440.0 * Exp2((pitch - 69) / 12.0) / rate);
    v.detuneRatio = ins.detune ? float(Exp2(ins.detune / 1200.0)) : 1.0f;
    v.phase2 = 0.37f; // the second oscillator starts apart, or the two would cancel and beat
    v.drop = float(ins.dropSemitones);
    v.dropFactor = Approach(ins.dropMs, rate / int(ControlFrames));
    v.vibratoDepth = ins.vibratoCents / 100.0f;
    v.vibratoStep = float(ins.vibratoTenthsHz / 10.0 * ControlFrames / rate);
    v.attackStep = float(1000.0 / std::max(1.0, double(ins.attackMs) * rate));
    v.decayFactor = Approach(ins.decayMs, rate);
    v.sustain = ins.sustain / 255.0f;
    v.releaseFactor = Approach(ins.releaseMs, rate);
    v.velocity = note.velocity / 127.0f;
    // Equal-power panning.
    const float pan = ins.pan / 255.0f;
    const float volume = ins.volume / 255.0f * v.velocity;
    v.left = volume * Sine(0.25f * (1 - pan));
    v.right = volume * Sine(0.25f * pan);
    v.echo = volume * ins.echo / 255.0f;
    // Each note's noise from the deck's, never 0 (a xorshift's one dead state).
    deck.noise ^= deck.noise << 13;
    deck.noise ^= deck.noise >> 17;
    deck.noise ^= deck.noise << 5;
    v.noise = deck.noise | 1;
    v.level = 0;
    v.stage = ins.attackMs == 0 ? 1 : 0;
    if (v.stage == 1) v.level = 1;
    Control(v, deck);
}

// The notes of every track that begin on the deck's present row.
void StartRow(Deck& deck) {
    const Piece& p = *deck.piece;
    for (uint32_t t = 0; t < p.tracks.size(); ++t) {
        const Step& s = p.tracks[t].steps[deck.step];
        if (s.pattern == NoPattern) continue;
        for (const Note& n : deck.score->patterns[s.pattern].notes) {
            if (n.row > deck.row) break;
            if (n.row == deck.row) NoteOn(deck, t, n, s.transpose);
        }
    }
    if (++deck.row >= p.rowsPerStep) {
        deck.row = 0;
        if (++deck.step >= p.steps) {
            deck.step = 0;
            ++deck.loops;
            // Every time round alike, so that its end runs into its start as it ran into the next.
            deck.noise = NoiseSeed;
        }
    }
}

// One frame of a voice: its sample, before panning; false once it is silent.
float VoiceFrame(Voice& v, const Deck& deck) {
    uint32_t& noise = v.noise;
    const Instrument& ins = *v.instrument;
    if (v.age % ControlFrames == 0 && v.age > 0) Control(v, deck);
    ++v.age;
    if (v.framesLeft > 0 && --v.framesLeft == 0) {
        v.stage = 2;
        v.released = true;
    }
    switch (v.stage) {
    case 0:
        v.level += v.attackStep;
        if (v.level >= 1) {
            v.level = 1;
            v.stage = 1;
        }
        break;
    case 1:
        v.level = v.sustain + (v.level - v.sustain) * v.decayFactor;
        if (v.sustain == 0 && v.level < Silent) v.active = false;
        break;
    default:
        v.level *= v.releaseFactor;
        if (v.level < Silent) v.active = false;
        break;
    }
    const float duty = ins.duty / 256.0f;
    float s = Oscillator(ins.wave, v.phase, v.step, duty, noise);
    if (ins.detune) {
        s = 0.5f * (s + Oscillator(ins.wave, v.phase2, v.step2, duty, noise));
        v.phase2 += v.step2;
        if (v.phase2 >= 1) v.phase2 -= 1;
    }
    v.phase += v.step;
    if (v.phase >= 1) v.phase -= 1;
    if (ins.noise) {
        const float n = ins.noise / 255.0f;
        s += (Noise(noise) - s) * n;
    }
    switch (ins.filter) {
    case FilterLow:
        v.low1 += v.filterA * (s - v.low1);
        v.low2 += v.filterA * (v.low1 - v.low2);
        s = v.low2;
        break;
    case FilterHigh:
        v.low1 += v.filterA * (s - v.low1);
        s -= v.low1;
        break;
    case FilterBand:
        v.low1 += v.filterA * (s - v.low1);
        v.low2 += v.filterA * ((s - v.low1) - v.low2);
        s = v.low2;
        break;
    default:
        break;
    }
    return s * v.level;
}

} // namespace

double Exp2(double x) {
    const double whole = std::floor(x);
    // 2^f = sqrt(2) * e^((f - 1/2) ln 2), the series short for |exponent| <= 0.35.
    const double y = (x - whole - 0.5) * 0.69314718055994530942;
    double term = 1, sum = 1;
    for (int n = 1; n <= 9; ++n) {
        term *= y / n;
        sum += term;
    }
    return std::ldexp(sum * 1.41421356237309504880, int(whole));
}

float Sine(float turns) {
    const auto& table = SineTable();
    const float at = turns * SineSize;
    const int i = std::clamp(int(at), 0, SineSize - 1);
    const float part = at - float(i);
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * part;
}

void StartDeck(Deck& deck, const Score& score, size_t piece, int rate, float gain) {
    deck = Deck{};
    deck.score = &score;
    deck.piece = &score.pieces[piece];
    deck.rate = std::max(1000, rate);
    const Piece& p = *deck.piece;
    deck.framesPerRow = double(deck.rate) * 60.0 / (double(p.beatsPerMinute) * p.rowsPerBeat);
    deck.voices.assign(p.tracks.size() * VoicesPerTrack, Voice{});
    deck.echoFrames =
        size_t(std::clamp(p.echoRows * deck.framesPerRow, 1.0, EchoSeconds * deck.rate));
    deck.echoLeft.assign(deck.echoFrames, 0.0f);
    deck.echoRight.assign(deck.echoFrames, 0.0f);
    deck.echoFeedback = p.echoFeedback / 255.0f;
    deck.level = p.level / 4096.0f;
    deck.gain = deck.gainTarget = gain;
}

void FadeDeck(Deck& deck, float target, uint32_t frames) {
    deck.gainTarget = target;
    deck.gainStep = std::fabs(target - deck.gain) / float(std::max(1u, frames));
    if (deck.gainStep == 0) deck.gain = target;
}

bool DeckAudible(const Deck& deck) {
    return deck.piece && (deck.gain > 0 || deck.gainTarget > 0);
}

void RenderDeck(Deck& deck, float* out, uint32_t frames) {
    if (!deck.piece) return;
    constexpr uint32_t Most = 256;
    float left[Most], right[Most], send[Most];
    for (uint32_t f = 0; f < frames;) {
        // The rows due on this frame, then the frames up to the next row, or
        // to the end, voice after voice.
        deck.rowClock -= 1;
        if (deck.rowClock <= 0) {
            deck.rowClock += deck.framesPerRow;
            StartRow(deck);
        }
        const uint32_t run = std::min({frames - f, Most, uint32_t(std::ceil(deck.rowClock))});
        deck.rowClock -= double(run - 1);
        std::fill(left, left + run, 0.0f);
        std::fill(right, right + run, 0.0f);
        std::fill(send, send + run, 0.0f);
        for (Voice& v : deck.voices) {
            for (uint32_t i = 0; i < run && v.active; ++i) {
                const float s = VoiceFrame(v, deck);
                left[i] += s * v.left;
                right[i] += s * v.right;
                send[i] += s * v.echo;
            }
        }
        for (uint32_t i = 0; i < run; ++i) {
            // A ping-pong echo: what goes in comes back on the left, then the right.
            const float echoedLeft = deck.echoLeft[deck.echoAt];
            const float echoedRight = deck.echoRight[deck.echoAt];
            float intoLeft = send[i] + echoedRight * deck.echoFeedback;
            float intoRight = echoedLeft * deck.echoFeedback;
            // Tails too small to hear are let go rather than left to shrink for ever.
            if (std::fabs(intoLeft) < 1e-12f) intoLeft = 0;
            if (std::fabs(intoRight) < 1e-12f) intoRight = 0;
            deck.echoLeft[deck.echoAt] = intoLeft;
            deck.echoRight[deck.echoAt] = intoRight;
            if (++deck.echoAt >= deck.echoFrames) deck.echoAt = 0;
            if (deck.gain != deck.gainTarget) {
                deck.gain = deck.gain < deck.gainTarget
                                ? std::min(deck.gainTarget, deck.gain + deck.gainStep)
                                : std::max(deck.gainTarget, deck.gain - deck.gainStep);
            }
            const float g = deck.gain * deck.level;
            out[2 * size_t(f + i)] += (left[i] + echoedLeft) * g;
            out[2 * size_t(f + i) + 1] += (right[i] + echoedRight) * g;
        }
        deck.framesPlayed += run;
        f += run;
    }
}

std::vector<float> RenderPiece(const Score& score, size_t piece, int rate, uint64_t frames) {
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    Deck deck;
    StartDeck(deck, score, piece, rate);
    for (uint64_t at = 0; at < frames;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(4096, frames - at));
        RenderDeck(deck, out.data() + 2 * at, n);
        at += n;
    }
    return out;
}

} // namespace music
