// The music's side in the mixer: what the main thread's calls (Music.cpp)
// tell it, read as it renders, and the rendering itself (MixMusicFrame,
// declared in Music.h). It sits below the hosts, whose mixer
// (platform/host/mixer.h) asks it for every frame, on the sound device's
// thread where there is one.
#pragma once

#include "platform/MusicScore.h"

#include <atomic>
#include <cstdint>

namespace music_mix {

// The score to play from (nullptr: none).
extern std::atomic<const music::Score*> loaded;
// The last request: its serial number above, the piece + 1 (0: fade out) in
// the low byte. One word, so that the mixer never sees half of one.
extern std::atomic<uint32_t> request;
extern std::atomic<bool> enabled;
extern std::atomic<int> volume;

// The mixer's own state back to nothing playing (ResetMusic; no mixer may be running).
void Reset();

} // namespace music_mix
