// Arbitrary bytes as a wave entry, loaded into a sound buffer on the
// headless audio device and played once. Ending the program (ProcessEnd) is
// a clean end; a crash or a sanitizer report is not.
#include "FuzzArchive.h"
#include "assets/LibFile.h"
#include "platform/Direct_Sound.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/headless.h"
#include "platform/host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string archive = fuzz::ScratchPath(".lib");
    const std::vector<uint8_t> bytes = fuzz::OneEntryArchive("a.wav", data, size);
    fuzz::WriteBytes(archive, bytes.data(), bytes.size());

    // The device stays open; the host's bookkeeping of released buffers and
    // message boxes is forgotten now and then.
    static uint32_t runs = 0;
    if (runs++ % 4096 == 0) {
        CloseDirectSound();
        headless::Reset();
        if (!InitDirectSound()) __builtin_trap();
    }
    LibFile lib;
    if (!lib.Openlib(archive)) __builtin_trap();
    try {
        const SoundId id = lib.LoadSoundfromLib("a.wav");
        PlaySound(id, false);
        (void)SoundPlaying(id);
    } catch (const ProcessEnd&) {
    }
    for (int32_t i = lastSound; i >= 0; --i)
        host::ReleaseAudioBuffer(soundBuffers[size_t(i)]);
    soundBuffers.clear();
    lastSound = -1;
    return 0;
}
