#pragma once
// The SDL host's mixer: every sound a static buffer of 16-bit samples in the
// device's format, added into the device's stream. Nothing it plays steps:
// a sound fades out over about 5 ms when it is stopped (restarting it from
// its start included), fades in when it starts, all of them fade out and
// back in across a pause, a looping sound's end is crossfaded into its
// start, and a change of volume glides. The mix is scaled by the volume and
// then held below full scale by a limiter that looks 2 ms ahead, so it
// never clips however many sounds play at once.
//
// Not thread-safe: the host locks its audio device around every call.
#include "platform/Music.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace host {

struct Mixer {
    // One sound: the voice the game starts and stops, and the tail of the
    // last one stopped, fading out from where it was.
    struct Buffer {
        bool alive = false;
        std::vector<int16_t> samples; // interleaved, the device's channels and rate
        uint32_t frames = 0;
        uint32_t sourceBlockAlign = 1, sourceRate = 1; // of the sound as loaded
        uint32_t position = 0;                         // the next frame the voice plays
        bool playing = false, looping = false;
        float gain = 0;
        bool tail = false;
        uint32_t tailPosition = 0;
        bool tailLooping = false;
        float tailGain = 0;
    };

    int channels = 2;
    int rate = 22050;
    std::vector<Buffer> buffers;

    // ---- set-up ----
    void Open(int deviceChannels, int deviceRate) {
        channels = std::max(1, deviceChannels);
        rate = std::max(1, deviceRate);
        buffers.clear();
        fadeFrames = std::max(1, rate * FadeMs / 1000);
        lookAhead = std::max(1, rate * LookAheadMs / 1000);
        releaseStep = 1.0f / float(std::max(1, rate * ReleaseMs / 1000));
        history.assign(size_t(lookAhead + 1) * size_t(channels), 0.0f);
        needed.assign(size_t(lookAhead + 1), 1.0f);
        historyAt = 0;
        limiting = 0;
        limiterGain = 1;
        pauseGain = paused ? 0.0f : 1.0f;
        volumeGain = volumeTarget;
        accumulator.clear();
    }

    int Create(std::vector<int16_t> samples, uint32_t sourceBlockAlign, uint32_t sourceRate) {
        Buffer b;
        b.alive = true;
        b.frames = uint32_t(samples.size() / size_t(channels));
        b.samples = std::move(samples);
        b.sourceBlockAlign = std::max(1u, sourceBlockAlign);
        b.sourceRate = std::max(1u, sourceRate);
        buffers.push_back(std::move(b));
        return int(buffers.size() - 1);
    }

    void Release(int handle) {
        if (Buffer* b = Find(handle)) *b = Buffer{};
    }

    // ---- the game's operations ----
    // Plays from the current position, once or looping, fading in.
    void Play(int handle, bool loop) {
        Buffer* b = Find(handle);
        if (!b) return;
        if (b->position >= b->frames) {
            if (!loop) {
                b->playing = false;
                return;
            }
            b->position = 0;
        }
        if (!b->playing) b->gain = 0;
        b->playing = true;
        b->looping = loop;
    }

    // Stops; the position is kept. What was playing fades out on its own.
    void Stop(int handle) {
        Buffer* b = Find(handle);
        if (!b) return;
        if (b->playing && b->gain > 0) {
            b->tail = true;
            b->tailPosition = b->position;
            b->tailLooping = b->looping;
            b->tailGain = b->gain;
        }
        b->playing = false;
        b->looping = false;
        b->gain = 0;
    }

    void SetPosition(int handle, uint32_t bytePosition) {
        Buffer* b = Find(handle);
        if (!b) return;
        const uint64_t sourceFrame = bytePosition / b->sourceBlockAlign;
        const uint64_t frame = sourceFrame * uint64_t(rate) / b->sourceRate;
        b->position = uint32_t(std::min<uint64_t>(frame, b->frames));
    }

    bool Playing(int handle) const {
        const Buffer* b = Find(handle);
        return b && b->playing;
    }
    bool Looping(int handle) const {
        const Buffer* b = Find(handle);
        return b && b->playing && b->looping;
    }

    void Pause(bool on) { paused = on; }
    void SetVolume(int percent) { volumeTarget = float(std::clamp(percent, 0, 100)) / 100.0f; }

    // ---- the stream ----
    // Fills `frames` frames of the device's stream.
    void Mix(int16_t* out, uint32_t frames) {
        const size_t n = size_t(frames) * size_t(channels);
        accumulator.assign(n, 0.0f);
        const float fadeStep = 1.0f / float(fadeFrames);
        for (uint32_t f = 0; f < frames; ++f) {
            pauseGain = Toward(pauseGain, paused ? 0.0f : 1.0f, fadeStep);
            volumeGain = Toward(volumeGain, volumeTarget, fadeStep);
            // Fully paused, nothing moves on: every sound waits where it is.
            if (pauseGain <= 0) continue;
            float* frame = accumulator.data() + size_t(f) * size_t(channels);
            for (Buffer& b : buffers) {
                if (!b.alive) continue;
                if (b.playing) {
                    b.gain = Toward(b.gain, 1.0f, fadeStep);
                    if (!AddFrame(b, b.position, b.looping, b.gain, frame)) b.playing = false;
                }
                if (b.tail) {
                    b.tailGain = Toward(b.tailGain, 0.0f, fadeStep);
                    if (b.tailGain <= 0 ||
                        !AddFrame(b, b.tailPosition, b.tailLooping, b.tailGain, frame))
                        b.tail = false;
                }
            }
            MixMusicFrame(frame, channels, rate); // under the sounds, paused and scaled with them
            const float level = pauseGain * volumeGain;
            for (int c = 0; c < channels; ++c)
                frame[c] *= level;
        }
        Limit(out, frames);
    }

    // ---- measures, for tests and figures ----
    // The largest magnitude the limiter was handed since the last call (full
    // scale 32767), and how many samples it had to turn down.
    float TakePeakIn() {
        const float p = peakIn;
        peakIn = 0;
        return p;
    }
    uint64_t TakeLimited() {
        const uint64_t l = limited;
        limited = 0;
        return l;
    }

    // About 5 ms of fade; 2 ms of look-ahead; 50 ms back to full after a peak.
    static constexpr int FadeMs = 5;
    static constexpr int LookAheadMs = 2;
    static constexpr int ReleaseMs = 50;
    // The limiter's ceiling, a little below full scale.
    static constexpr float Ceiling = 32000.0f;

  private:
    int fadeFrames = 110;
    int lookAhead = 44;
    float releaseStep = 0.001f;
    bool paused = false;
    float pauseGain = 1;
    float volumeTarget = 1, volumeGain = 1;
    std::vector<float> accumulator;
    // The limiter: the last lookAhead + 1 frames handed to it (a ring), the
    // gain each needs to stay under the ceiling, and how many of those are
    // below 1.
    std::vector<float> history;
    std::vector<float> needed;
    int historyAt = 0;
    int limiting = 0;
    float limiterGain = 1;
    float peakIn = 0;
    uint64_t limited = 0;

    Buffer* Find(int handle) {
        if (handle < 0 || size_t(handle) >= buffers.size() || !buffers[size_t(handle)].alive)
            return nullptr;
        return &buffers[size_t(handle)];
    }
    const Buffer* Find(int handle) const { return const_cast<Mixer*>(this)->Find(handle); }

    static float Toward(float value, float target, float step) {
        if (value < target) return std::min(target, value + step);
        if (value > target) return std::max(target, value - step);
        return value;
    }

    // Adds the frame at `position` times `gain` and moves on; false once a
    // one-shot has handed over its last frame (or had none left). A loop's
    // last fadeFrames frames are blended into its first ones, after which it
    // goes on from there: the seam joins sample to sample.
    bool AddFrame(const Buffer& b, uint32_t& position, bool looping, float gain, float* frame) {
        if (position >= b.frames) {
            if (!looping || b.frames == 0) return false;
            position = 0;
        }
        const int16_t* s = b.samples.data() + size_t(position) * size_t(channels);
        const uint32_t fade = uint32_t(fadeFrames);
        const bool blends = looping && b.frames > 2 * fade && position >= b.frames - fade;
        if (blends) {
            const uint32_t into = position - (b.frames - fade);
            const float w = float(into + 1) / float(fade);
            const int16_t* start = b.samples.data() + size_t(into) * size_t(channels);
            for (int c = 0; c < channels; ++c)
                frame[c] += gain * (float(s[c]) * (1 - w) + float(start[c]) * w);
        } else {
            for (int c = 0; c < channels; ++c)
                frame[c] += gain * float(s[c]);
        }
        ++position;
        if (position < b.frames) return true;
        if (!looping) return false;
        if (blends) position = fade;
        return true;
    }

    // The mixed frames out through the look-ahead limiter: each frame leaves
    // lookAhead + 1 frames after it came, at a gain that is no more than it
    // or any frame up to lookAhead behind it needs, less a step for each
    // frame between: the gain has come down by the time a peak leaves.
    void Limit(int16_t* out, uint32_t frames) {
        const int window = lookAhead + 1;
        const float slope = 1.0f / float(lookAhead);
        for (uint32_t f = 0; f < frames; ++f) {
            const int oldest = historyAt;
            float target = 1;
            if (limiting > 0) {
                for (int k = 0; k < window; ++k)
                    target = std::min(target, needed[size_t((oldest + k) % window)] + slope * k);
            }
            limiterGain = std::min(target, limiterGain + releaseStep);
            if (limiterGain < 1) ++limited;
            float* slot = history.data() + size_t(oldest) * size_t(channels);
            int16_t* o = out + size_t(f) * size_t(channels);
            for (int c = 0; c < channels; ++c)
                o[c] = int16_t(std::lrint(std::clamp(slot[c] * limiterGain, -32768.0f, 32767.0f)));
            // The frame just mixed takes the leaving one's place.
            const float* in = accumulator.data() + size_t(f) * size_t(channels);
            float peak = 0;
            for (int c = 0; c < channels; ++c) {
                slot[c] = in[c];
                peak = std::max(peak, std::fabs(in[c]));
            }
            peakIn = std::max(peakIn, peak);
            if (needed[size_t(oldest)] < 1) --limiting;
            needed[size_t(oldest)] = peak > Ceiling ? Ceiling / peak : 1.0f;
            if (needed[size_t(oldest)] < 1) ++limiting;
            historyAt = (oldest + 1) % window;
        }
    }
};

} // namespace host
