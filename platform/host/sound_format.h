// A sound's record as it crosses the host seam (host.h): the format of its
// samples and the status bits of its buffer. The archive's reader
// (assets/LibFile.h) keeps a format; the platform's sound (Direct_Sound.h)
// only names it, so that touching this rebuilds what makes or plays sounds.
#pragma once

#include <cstdint>

namespace host {

// A sound's samples as LibFile decodes them, and what AudioBufferStatus says.
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};
constexpr uint32_t AudioStatusPlaying = 1;
constexpr uint32_t AudioStatusLooping = 4;

} // namespace host
