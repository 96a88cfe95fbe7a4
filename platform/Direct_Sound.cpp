// Sound playback: one static buffer per loaded sound on the host's audio
// device. Playing a sound always restarts its buffer from the first sample.
#include "platform/Direct_Sound.h"

#include "platform/Music.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "platform/host/host.h"
#include "platform/replay/replay.h"

bool soundEnabled = false;
std::vector<int> soundBuffers;
int32_t lastSound = -1;
int formatBuffer = -1;

namespace {
constexpr int32_t DSERR_BADFORMAT = static_cast<int32_t>(0x88780064u);

// The host handle of a sound, or -1 for an id that names no buffer.
int Handle(SoundId soundId) {
    if (soundId < 0 || soundId > lastSound || size_t(soundId) >= soundBuffers.size()) return -1;
    return soundBuffers[size_t(soundId)];
}
} // namespace

bool InitDirectSound() {
    if (!host::OpenAudio()) return false;
    soundEnabled = true;
    ApplySoundVolume();
    ApplyMusicSettings();
    lastSound = -1;
    soundBuffers.clear();
    // One second of 22050 Hz 16-bit stereo, made at start-up and never played.
    const host::WaveFormat format{1, 2, 22050, 88200, 4, 16};
    std::vector<uint8_t> silence(88200, 0);
    formatBuffer = host::CreateAudioBuffer(format, silence.data(), uint32_t(silence.size()));
    return formatBuffer >= 0;
}

bool CloseDirectSound() {
    if (soundEnabled) {
        for (int32_t i = lastSound; i >= 0; --i)
            if (size_t(i) < soundBuffers.size()) host::ReleaseAudioBuffer(soundBuffers[size_t(i)]);
    }
    if (formatBuffer >= 0) host::ReleaseAudioBuffer(formatBuffer);
    formatBuffer = -1;
    host::CloseAudio();
    soundEnabled = false;
    return true;
}

void StopSound(SoundId soundId, bool rewind) {
    if (soundId > lastSound || !soundEnabled) return;
    int handle = Handle(soundId);
    if (handle < 0) return;
    host::StopAudioBuffer(handle);
    if (rewind) {
        host::SetAudioPosition(handle, 0);
    }
}

void PlaySound(SoundId soundId, bool loop) {
    if (soundId > lastSound || !soundEnabled) return;
    StopSound(soundId, true);
    int handle = Handle(soundId);
    if (handle < 0) return;
    host::PlayAudioBuffer(handle, loop);
}

bool SoundPlaying(SoundId soundId) {
    // Playing once, not looping: what the laugh wait looks for.
    return replay::SoundPlaying(Handle(soundId));
}

int CreateSoundBuffer(const host::WaveFormat& format, const uint8_t* data, uint32_t size) {
    // Without a sound device the game plays on silently: the sound gets no buffer.
    if (!soundEnabled) return -1;
    int handle = host::CreateAudioBuffer(format, data, size);
    if (handle < 0) throw PlatformError(DSERR_BADFORMAT, "The sound buffer could not be created.");
    return handle;
}

void ApplySoundVolume() {
    if (!soundEnabled) return;
    host::SetAudioVolume(settings.muted ? 0 : settings.volume);
}

void PauseSounds(bool paused) {
    if (!soundEnabled) return;
    replay::PauseAudio(paused);
}
