// The SDL host's audio device: every sound converted once into the
// device's format, and mixed on SDL's audio thread (mixer.h).
#include "platform/host/host.h"
#include "platform/host/mixer.h"
#include "platform/host/sdl/sdl.h"

#include <vector>

namespace sdl_host {

namespace {

SDL_AudioDeviceID audioDevice = 0;
SDL_AudioSpec deviceSpec{};
host::Mixer mixer;

// The mixer runs on SDL's audio thread; the game's calls lock the device.
void MixAudio(void*, Uint8* stream, int len) {
    const uint32_t frames = uint32_t(size_t(len) / sizeof(int16_t) / size_t(mixer.channels));
    mixer.Mix(reinterpret_cast<int16_t*>(stream), frames);
}

struct AudioLock {
    AudioLock() {
        if (audioDevice) SDL_LockAudioDevice(audioDevice);
    }
    ~AudioLock() {
        if (audioDevice) SDL_UnlockAudioDevice(audioDevice);
    }
};

// ALSA writes every device it fails to open to stderr (eight lines on a
// machine without sound) before SDL moves on to the next driver; the game
// says it once itself.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    // Kept loaded for good: SDL loads the same library, and the handler must outlive it.
    void* alsa = SDL_LoadObject("libasound.so.2");
    if (!alsa) {
        SDL_ClearError();
        return;
    }
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    if (auto set =
            reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(alsa, "snd_lib_error_set_handler")))
        set(QuietAlsaError);
}

} // namespace

} // namespace sdl_host

using namespace sdl_host;

// ===========================================================================
namespace host {

bool OpenAudio() {
    if (audioDevice) return true;
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = MixAudio;
    // The device may pick its own rate and channel count; the samples stay 16-bit
    // (SDL converts behind us if the hardware wants otherwise).
    audioDevice =
        SDL_OpenAudioDevice(nullptr, 0, &want, &deviceSpec,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!audioDevice) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    mixer.Open(deviceSpec.channels, deviceSpec.freq);
    SDL_PauseAudioDevice(audioDevice, 0);
    return true;
}

void CloseAudio() {
    if (!audioDevice) return;
    SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
    mixer.buffers.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int CreateAudioBuffer(const WaveFormat& format, const uint8_t* data, uint32_t size) {
    if (!audioDevice) return -1;
    if (!PlayablePcm(format, data, size)) return -1;
    // Converted once, here, into the device's format; the mixer only adds.
    std::vector<int16_t> samples;
    uint32_t whole = size - size % format.blockAlign;
    if (whole > 0) {
        SDL_AudioStream* stream = SDL_NewAudioStream(
            format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB, Uint8(format.channels),
            int(format.samplesPerSec), AUDIO_S16SYS, deviceSpec.channels, deviceSpec.freq);
        if (!stream) return -1;
        bool ok =
            SDL_AudioStreamPut(stream, data, int(whole)) == 0 && SDL_AudioStreamFlush(stream) == 0;
        int available = ok ? SDL_AudioStreamAvailable(stream) : 0;
        samples.resize(size_t(available) / sizeof(int16_t));
        if (ok && available > 0)
            ok = SDL_AudioStreamGet(stream, samples.data(), available) == available;
        SDL_FreeAudioStream(stream);
        if (!ok) return -1;
    }
    AudioLock lock;
    return mixer.Create(std::move(samples), format.blockAlign, format.samplesPerSec);
}

void ReleaseAudioBuffer(int handle) {
    AudioLock lock;
    mixer.Release(handle);
}

void PlayAudioBuffer(int handle, bool loop) {
    AudioLock lock;
    mixer.Play(handle, loop);
}

void StopAudioBuffer(int handle) {
    AudioLock lock;
    mixer.Stop(handle);
}

void SetAudioPosition(int handle, uint32_t bytePosition) {
    AudioLock lock;
    mixer.SetPosition(handle, bytePosition);
}

uint32_t AudioBufferStatus(int handle) {
    AudioLock lock;
    if (!mixer.Playing(handle)) return 0;
    return AudioStatusPlaying | (mixer.Looping(handle) ? AudioStatusLooping : 0);
}

void PauseAudio(bool paused) {
    AudioLock lock;
    mixer.Pause(paused);
}

void SetAudioVolume(int percent) {
    AudioLock lock;
    mixer.SetVolume(percent);
}

} // namespace host
