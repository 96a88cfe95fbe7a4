// The headless host's audio device: no sound, but every buffer keeps its
// position in the game's time, so that the game sees a sound play and end
// as it would, and a paused game's sounds wait with it. With --audio FILE
// every operation goes to the mix-down as well, which writes what a window's
// device would have played.
#include "platform/MixDown.h"
#include "platform/host/headless/devices.h"
#include "platform/host/headless/state.h"
#include "platform/host/host.h"

#include <algorithm>
#include <vector>

namespace headless::state {

namespace {

struct AudioBuffer {
    bool alive = false;
    uint32_t size = 0;
    uint32_t bytesPerSecond = 1;
    uint32_t blockAlign = 1;
    uint32_t position = 0; // byte position when playback last started or stopped
    bool playing = false;
    bool looping = false;
    uint64_t startedAt = 0; // the game's time (gameMs) when playback started
};

// The device: whether it can be opened, whether it is, the pause, the level
// of the mix and the buffers (a released one stays, not alive, so that no
// handle is given twice).
struct Device {
    bool available = true;
    bool open = false;
    bool paused = false;
    int volume = 100;
    std::vector<AudioBuffer> buffers;
};
Device device;

// Brings a playing buffer's state up to the present virtual time.
void Settle(AudioBuffer& b) {
    if (!b.playing) return;
    uint64_t played = (gameMs - b.startedAt) * b.bytesPerSecond / 1000;
    played -= played % b.blockAlign;
    if (b.looping) return; // a looping buffer never ends; its position is not needed
    if (b.position + played >= b.size) {
        b.playing = false;
        b.position = b.size;
    }
}

uint32_t CurrentPosition(const AudioBuffer& b) {
    if (!b.playing) return b.position;
    uint64_t played = (gameMs - b.startedAt) * b.bytesPerSecond / 1000;
    played -= played % b.blockAlign;
    uint64_t pos = b.position + played;
    if (b.looping && b.size > 0) pos %= b.size;
    return static_cast<uint32_t>(std::min<uint64_t>(pos, b.size));
}

// The game's time at which a playing one-shot ends: the first at which the
// bytes played, counted as Settle counts them, reach its end.
uint64_t EndOf(const AudioBuffer& b) {
    if (b.position >= b.size) return b.startedAt;
    const uint64_t left = b.size - b.position;
    const uint64_t whole = (left + b.blockAlign - 1) / b.blockAlign * b.blockAlign;
    return b.startedAt + (whole * 1000 + b.bytesPerSecond - 1) / b.bytesPerSecond;
}

// The first end to come of a playing one-shot, kept until the game's time
// reaches it or a buffer is played, stopped, moved or let go (the buffers of
// a long run are many, and the clock asks on every wait).
struct NextEnd {
    bool known = false;
    uint64_t at = UINT64_MAX;
};
NextEnd nextEnd;

AudioBuffer* Buffer(int handle) {
    if (handle < 0 || size_t(handle) >= device.buffers.size() || !device.buffers[handle].alive)
        return nullptr;
    return &device.buffers[handle];
}

} // namespace

void ResetAudio() {
    device = Device{};
    nextEnd = NextEnd{};
}

uint64_t NextSoundEnd() {
    if (nextEnd.known && nextEnd.at > gameMs) return nextEnd.at;
    nextEnd.at = UINT64_MAX;
    for (const AudioBuffer& b : device.buffers)
        if (b.alive && b.playing && !b.looping) {
            const uint64_t end = EndOf(b);
            if (end > gameMs) nextEnd.at = std::min(nextEnd.at, end);
        }
    nextEnd.known = true;
    return nextEnd.at;
}

} // namespace headless::state

using namespace headless::state;

// ===========================================================================
namespace host {

bool OpenAudio() {
    if (!device.available) return false;
    device.open = true;
    return true;
}

void CloseAudio() {
    device.open = false;
    device.buffers.clear();
    nextEnd = NextEnd{};
    mixdown::CloseAll();
}

int CreateAudioBuffer(const WaveFormat& format, const uint8_t* data, uint32_t size) {
    if (!device.open) return -1;
    if (!PlayablePcm(format, data, size)) return -1;
    AudioBuffer b;
    b.alive = true;
    b.size = size;
    b.blockAlign = format.blockAlign;
    b.bytesPerSecond = format.samplesPerSec * format.blockAlign;
    device.buffers.push_back(b);
    const int handle = int(device.buffers.size() - 1);
    mixdown::Create(handle, format, data, size);
    return handle;
}

void ReleaseAudioBuffer(int handle) {
    nextEnd.known = false;
    mixdown::Release(handle);
    if (AudioBuffer* b = Buffer(handle)) *b = AudioBuffer{};
}

void PlayAudioBuffer(int handle, bool loop) {
    nextEnd.known = false;
    mixdown::Play(handle, loop);
    AudioBuffer* b = Buffer(handle);
    if (!b) return;
    Settle(*b);
    if (b->playing) {
        b->position = CurrentPosition(*b);
    }
    if (b->position >= b->size) {
        // Playing from the end: a one-shot is over at once, a loop wraps round.
        if (!loop) {
            b->playing = false;
            b->looping = false;
            return;
        }
        b->position = 0;
    }
    b->playing = true;
    b->looping = loop;
    b->startedAt = gameMs;
}

void StopAudioBuffer(int handle) {
    nextEnd.known = false;
    mixdown::Stop(handle);
    AudioBuffer* b = Buffer(handle);
    if (!b) return;
    Settle(*b);
    b->position = CurrentPosition(*b);
    b->playing = false;
    b->looping = false;
}

void SetAudioPosition(int handle, uint32_t bytePosition) {
    nextEnd.known = false;
    mixdown::SetPosition(handle, bytePosition);
    AudioBuffer* b = Buffer(handle);
    if (!b) return;
    Settle(*b);
    b->position = std::min(bytePosition - bytePosition % b->blockAlign, b->size);
    b->startedAt = gameMs;
}

uint32_t AudioBufferStatus(int handle) {
    AudioBuffer* b = Buffer(handle);
    if (!b) return 0;
    Settle(*b);
    if (!b->playing) return 0;
    return AudioStatusPlaying | (b->looping ? AudioStatusLooping : 0);
}

// Sounds here play in the game's time, which a pause holds: noted only.
void PauseAudio(bool paused) {
    device.paused = paused;
    mixdown::Pause(paused);
}

void SetAudioVolume(int percent) {
    device.volume = std::clamp(percent, 0, 100);
    mixdown::SetVolume(percent);
}

} // namespace host

// ===========================================================================
namespace headless {

void SetAudioAvailable(bool on) {
    device.available = on;
}

bool AudioOpen() {
    return device.open;
}

bool AudioPaused() {
    return device.paused;
}

int AudioVolume() {
    return device.volume;
}

int32_t AudioBufferCount() {
    return int32_t(std::count_if(device.buffers.begin(), device.buffers.end(),
                                 [](const AudioBuffer& b) { return b.alive; }));
}

} // namespace headless
