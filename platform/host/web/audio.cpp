// The web host's sound: Web Audio (web/pre.js) asks for each block of the
// mix on the browser's audio clock; every sound is resampled once into the
// mixer's format (mixer.h).
#include "platform/host/host.h"
#include "platform/host/mixer.h"
#include "platform/host/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <vector>

// ---- the page's side (web/pre.js) ----
// clang-format off
EM_JS(int, zv_js_open_audio, (), { return Module.zv.openAudio(); });
EM_JS(void, zv_js_close_audio, (), { Module.zv.closeAudio(); });
// clang-format on

namespace web_host {

namespace {

// The mixer runs when the page asks for sound (web/pre.js, on the browser's
// audio clock), between the game's turns: both are on the page's one thread.
host::Mixer mixer;
bool audioOpen = false;
bool audioRunning = false;
std::vector<int16_t> mixOutput;

// One sample of channel `c` of source frame `i` as signed 16-bit.
int32_t SourceSample(const host::WaveFormat& f, const uint8_t* data, uint32_t i, int c) {
    const int channel = f.channels == 1 ? 0 : c;
    const uint8_t* p = data + size_t(i) * f.blockAlign + size_t(channel) * (f.bitsPerSample / 8);
    if (f.bitsPerSample == 8) return (int32_t(p[0]) - 128) << 8;
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// A sound in the mixer's format: stereo at the device's rate, each device
// frame taken between the two source frames around it.
std::vector<int16_t> DeviceSamples(const host::WaveFormat& format, const uint8_t* data,
                                   uint32_t size) {
    std::vector<int16_t> samples;
    const uint32_t sourceFrames = size / format.blockAlign;
    if (sourceFrames == 0) return samples;
    const uint32_t rate = uint32_t(mixer.rate);
    const uint64_t frames = uint64_t(sourceFrames) * rate / format.samplesPerSec;
    samples.resize(size_t(frames) * 2);
    for (uint64_t i = 0; i < frames; ++i) {
        const uint64_t at = i * format.samplesPerSec; // in 1/rate source frames
        const uint32_t i0 = uint32_t(at / rate);
        const uint32_t i1 = std::min(i0 + 1, sourceFrames - 1);
        const int64_t part = int64_t(at % rate);
        for (int c = 0; c < 2; ++c) {
            const int64_t s0 = SourceSample(format, data, i0, c);
            const int64_t s1 = SourceSample(format, data, i1, c);
            samples[size_t(i) * 2 + size_t(c)] = int16_t(s0 + (s1 - s0) * part / int64_t(rate));
        }
    }
    return samples;
}

} // namespace

} // namespace web_host

using namespace web_host;

// ===========================================================================
// Called by the page (web/pre.js).
extern "C" {

EMSCRIPTEN_KEEPALIVE void zv_web_audio_running(int on) {
    audioRunning = on != 0;
}

// Mixes `frames` stereo frames of everything playing, for the page to hand
// to the browser.
EMSCRIPTEN_KEEPALIVE int16_t* zv_web_mix(int frames) {
    mixOutput.resize(size_t(std::max(frames, 0)) * 2);
    mixer.Mix(mixOutput.data(), uint32_t(std::max(frames, 0)));
    return mixOutput.data();
}

} // extern "C"

// ===========================================================================
namespace host {

bool OpenAudio() {
    if (audioOpen) return true;
    const int rate = zv_js_open_audio();
    if (rate <= 0) return false;
    mixer.Open(2, rate);
    audioOpen = true;
    return true;
}

void CloseAudio() {
    if (!audioOpen) return;
    zv_js_close_audio();
    audioOpen = false;
    audioRunning = false;
    mixer.buffers.clear();
}

int CreateAudioBuffer(const WaveFormat& format, const uint8_t* data, uint32_t size) {
    if (!audioOpen || !PlayablePcm(format, data, size)) return -1;
    return mixer.Create(DeviceSamples(format, data, size), format.blockAlign, format.samplesPerSec);
}

void ReleaseAudioBuffer(int handle) {
    mixer.Release(handle);
}

void PlayAudioBuffer(int handle, bool loop) {
    // Until the player's first click the browser keeps the sound off: a
    // one-shot of that time is over at once rather than heard late.
    if (!audioRunning && !loop) return;
    mixer.Play(handle, loop);
}

void StopAudioBuffer(int handle) {
    mixer.Stop(handle);
}

void SetAudioPosition(int handle, uint32_t bytePosition) {
    mixer.SetPosition(handle, bytePosition);
}

uint32_t AudioBufferStatus(int handle) {
    if (!mixer.Playing(handle)) return 0;
    return AudioStatusPlaying | (mixer.Looping(handle) ? AudioStatusLooping : 0);
}

void PauseAudio(bool paused) {
    mixer.Pause(paused);
}

void SetAudioVolume(int percent) {
    mixer.SetVolume(percent);
}

} // namespace host
