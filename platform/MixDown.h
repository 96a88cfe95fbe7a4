// The mix of a run written to a WAV file, in the run's own time: what a
// window's sound device would have played, for a host that has none (the
// headless host's --audio FILE). The headless host's sound device hands it
// the same operations a window's device mixes, and tells it how far the
// game's clock has gone; nothing the game reads comes from here.
#pragma once

#include "platform/host/host.h"

#include <cstdint>
#include <string>

namespace mixdown {

// 16-bit stereo at 22050 frames a second, what the window asks its sound
// device for (and, mostly, gets).
constexpr int Rate = 22050;
constexpr int Channels = 2;

// Starts writing the mix to `path` (replaced); from here on every operation
// below counts. False with `why` when the file cannot be made.
bool Open(const std::string& path, std::string& why);
bool Active();
// Mixes the frames up to `ms` milliseconds of the game's clock since Open
// (a clock that stands still while the game is paused).
void RunTo(uint64_t ms);
// Finishes the file (its header's lengths); false when it could not be
// written whole, after saying so on stderr. Nothing counts after it.
bool Close();

// The sound playback's operations, by the host's buffer handle.
void Create(int handle, const host::WaveFormat& format, const uint8_t* data, uint32_t size);
void Release(int handle);
void Play(int handle, bool loop);
void Stop(int handle);
void SetPosition(int handle, uint32_t bytePosition);
void Pause(bool paused);
void SetVolume(int percent);
// Drops every sound (the device closed).
void CloseAll();

} // namespace mixdown
