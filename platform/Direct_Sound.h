// Sound playback: one static buffer per loaded sound, restarted from its
// first sample on every play.
#pragma once

#include <cstdint>
#include <vector>

namespace host {
struct WaveFormat; // platform/host/sound_format.h
}

using SoundId = int32_t;

extern bool soundEnabled;
extern std::vector<int> soundBuffers; // host audio buffer handles
extern int32_t lastSound;
extern int formatBuffer;

bool InitDirectSound();
bool CloseDirectSound();
void PlaySound(SoundId soundId, bool loop);
void StopSound(SoundId soundId, bool rewind);
bool SoundPlaying(SoundId soundId);
// The level of the whole mix as settings.volume and settings.muted say; the
// sounds themselves stay as loaded.
void ApplySoundVolume();
// Every sound held where it is (a pause), or let go on from there.
void PauseSounds(bool paused);
// CreateSoundBuffer of the given format and size, filled with the samples;
// throws PlatformError when it cannot be made.
int CreateSoundBuffer(const host::WaveFormat& format, const uint8_t* data, uint32_t size);
