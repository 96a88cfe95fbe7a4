/*
 * Mixes the run's sounds in software and streams the result to a WAV file. Open writes a header
 * with zero lengths, RunTo appends the frames up to a given time, and Close goes back to fill in
 * the lengths. In between, the sound operations reach the mixer through a table from the host's
 * handles to the mixer's own; without an open file they do nothing. A sound is converted to the
 * mix's rate and channels once, when it is created.
 */
#include "platform/MixDown.h"

#include "platform/host/mixer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mixdown {

namespace {

std::FILE* file = nullptr;
std::string fileName;
bool failed = false;
host::Mixer mixer;
std::vector<int> handles; // the mixer's handle by the host's, -1 for none
uint64_t framesMixed = 0;
std::vector<int16_t> chunk;

constexpr uint32_t HeaderBytes = 44;

void PutLe(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The canonical 44-byte header of 16-bit PCM for `dataBytes` of samples.
void WriteHeader(uint32_t dataBytes) {
    uint8_t h[HeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                              ' ', 0,   0,   0,   0, 0, 0,   0,   0,   0,   0,   0,   0,   0,   0,
                              0,   0,   0,   0,   0, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
    // This length counts what follows its own field: the 44 header bytes less the first 8, plus
    // the samples.
    PutLe(h + 4, 36 + dataBytes, 4);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2);
    PutLe(h + 22, Channels, 2);
    PutLe(h + 24, Rate, 4);
    PutLe(h + 28, Rate * Channels * 2, 4);
    PutLe(h + 32, Channels * 2, 2);
    PutLe(h + 34, 16, 2);
    PutLe(h + 40, dataBytes, 4);
    if (std::fwrite(h, 1, sizeof h, file) != sizeof h) failed = true;
}

// Prints while failed is still false, so repeated calls add no more lines. errno is read here, so
// nothing that may change it belongs between the failing call and this one.
void Fail() {
    if (!failed)
        std::fprintf(stderr, "zorvane: cannot write the sound to '%s': %s\n", fileName.c_str(),
                     std::strerror(errno));
    failed = true;
}

// A mono source gives its one channel to both sides. 8-bit samples are unsigned around 128, so 0
// becomes -32768, 128 becomes 0 and 255 becomes 32512; 16-bit ones are signed, low byte first.
int16_t SourceSample(const host::WaveFormat& f, const uint8_t* data, uint32_t i, int c) {
    const int channel = f.channels == 1 ? 0 : c;
    const uint8_t* p = data + size_t(i) * f.blockAlign + size_t(channel) * (f.bitsPerSample / 8);
    if (f.bitsPerSample == 8) return int16_t((int32_t(p[0]) - 128) << 8);
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// The sound in the mix's format, each frame between the two source frames
// around it.
std::vector<int16_t> Converted(const host::WaveFormat& format, const uint8_t* data, uint32_t size) {
    std::vector<int16_t> samples;
    // An incomplete frame at the end is dropped, and a blockAlign of 0 counts as no frames instead
    // of dividing by zero.
    const uint32_t sourceFrames = format.blockAlign ? size / format.blockAlign : 0;
    if (sourceFrames == 0 || format.samplesPerSec == 0 || !data) return samples;
    const uint64_t frames = uint64_t(sourceFrames) * Rate / format.samplesPerSec;
    samples.resize(size_t(frames) * Channels);
    for (uint64_t i = 0; i < frames; ++i) {
        // From 11025 Hz, output frame 3 gives 33075: source frame 1 and a remainder of 11025, so
        // halfway between source frames 1 and 2.
        const uint64_t at = i * format.samplesPerSec; // in 1/Rate source frames
        const uint32_t i0 = uint32_t(at / Rate);
        // The last source frame has no successor and is blended with itself, which keeps the read
        // inside the data.
        const uint32_t i1 = std::min(i0 + 1, sourceFrames - 1);
        const int64_t part = int64_t(at % Rate);
        for (int c = 0; c < Channels; ++c) {
            const int64_t s0 = SourceSample(format, data, i0, c);
            const int64_t s1 = SourceSample(format, data, i1, c);
            samples[size_t(i) * Channels + size_t(c)] = int16_t(s0 + (s1 - s0) * part / Rate);
        }
    }
    return samples;
}

int Handle(int handle) {
    return handle >= 0 && size_t(handle) < handles.size() ? handles[size_t(handle)] : -1;
}

void CloseAtExit() {
    Close();
}

} // namespace

bool Open(const std::string& path, std::string& why) {
    Close();
    file = std::fopen(path.c_str(), "wb");
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    fileName = path;
    failed = false;
    mixer = host::Mixer{};
    mixer.Open(Channels, Rate);
    handles.clear();
    framesMixed = 0;
    // Holds the header's 44 bytes, so that the samples start behind it; Close writes over it once
    // the length is known.
    WriteHeader(0);
    static bool closeAtExit = false;
    // Registered once however often a file is opened. If the file is closed by then, Close returns
    // at once.
    if (!closeAtExit) std::atexit(CloseAtExit);
    closeAtExit = true;
    return true;
}

bool Active() {
    return file != nullptr;
}

void RunTo(uint64_t ms) {
    if (!file) return;
    // Counted from Open rather than from the last call, so rounding does not add up: 10 ms is 220
    // frames and 20 ms is 441. A time already reached mixes nothing.
    const uint64_t due = ms * Rate / 1000;
    while (framesMixed < due) {
        const uint32_t n = uint32_t(std::min<uint64_t>(due - framesMixed, 4096));
        chunk.resize(size_t(n) * Channels);
        mixer.Mix(chunk.data(), n);
        framesMixed += n;
        // After a failed write the mixing still goes on, so the sounds keep to the clock, but
        // nothing more is written.
        if (failed) continue;
        // The samples go out little-endian, as a WAV holds them.
        uint8_t bytes[4096 * Channels * 2];
        for (size_t i = 0; i < chunk.size(); ++i)
            PutLe(bytes + 2 * i, uint16_t(chunk[i]), 2);
        if (std::fwrite(bytes, 2, chunk.size(), file) != chunk.size()) Fail();
    }
}

bool Close() {
    if (!file) return true;
    const uint64_t bytes = framesMixed * Channels * 2;
    // The header's lengths are 32-bit. At 88200 bytes a second they run out after about 13.5
    // hours; the header then keeps its zero lengths and Close returns false.
    if (bytes > 0xFFFFFFFFull - HeaderBytes) {
        errno = EFBIG;
        Fail();
    }
    if (!failed && std::fseek(file, 0, SEEK_SET) == 0) WriteHeader(uint32_t(bytes));
    // Buffered samples may reach the disk only here, so a full disk can first show in fclose.
    if (std::fclose(file) != 0 || failed) Fail();
    file = nullptr;
    handles.clear();
    return !failed;
}

void Create(int handle, const host::WaveFormat& format, const uint8_t* data, uint32_t size) {
    if (!file || handle < 0) return;
    // Handles may arrive in any order; the gaps are filled with -1, which Handle also returns for
    // numbers outside the table.
    if (size_t(handle) >= handles.size()) handles.resize(size_t(handle) + 1, -1);
    handles[size_t(handle)] =
        mixer.Create(Converted(format, data, size), format.blockAlign, format.samplesPerSec);
}

void Release(int handle) {
    if (!file) return;
    mixer.Release(Handle(handle));
    if (Handle(handle) >= 0) handles[size_t(handle)] = -1;
}

void Play(int handle, bool loop) {
    if (file) mixer.Play(Handle(handle), loop);
}

void Stop(int handle) {
    if (file) mixer.Stop(Handle(handle));
}

void SetPosition(int handle, uint32_t bytePosition) {
    if (file) mixer.SetPosition(Handle(handle), bytePosition);
}

void Pause(bool paused) {
    if (file) mixer.Pause(paused);
}

void SetVolume(int percent) {
    if (file) mixer.SetVolume(percent);
}

// The file stays open: RunTo goes on writing frames, and new sounds can be created.
void CloseAll() {
    if (!file) return;
    for (int own : handles)
        mixer.Release(own);
    handles.clear();
}

} // namespace mixdown
