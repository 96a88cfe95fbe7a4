// Arbitrary bytes as a replay file. The reader refuses what it cannot read
// with a reason, and what it reads writes back to the very same bytes. Then
// the player gives that file's reads back, in whatever order a game might ask
// for them: nothing may crash, overflow or read outside the file, and the
// only way out of a read is the replay saying that the game departs from its
// record (ProcessEnd).
#include "FuzzArchive.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/headless.h"
#include "platform/host/headless/present.h"
#include "platform/host/pad.h"
#include "platform/replay/replay.h"
#include "platform/replay/replay_format.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t MostReads = 20000;

// The reads of a game, as the platform makes them.
void ReadOnce(int kind) {
    uint8_t keys[256];
    uint16_t press;
    int32_t dx, dy;
    uint8_t buttons[4];
    host::PadState pad;
    host::PadButton button;
    switch (kind) {
    case 0:
        (void)replay::Milliseconds();
        break;
    case 1:
        (void)replay::SecondsOfDay();
        break;
    case 2:
        (void)replay::TimerSeed();
        break;
    case 3:
        (void)replay::RecordedFrameDue(1000, 13);
        break;
    case 4:
        replay::ReadKeyboard(keys);
        break;
    case 5:
        (void)replay::NextKeyPress(press);
        break;
    case 6:
        (void)replay::NextClick();
        break;
    case 7:
        (void)replay::ReadMouse(dx, dy, buttons);
        break;
    case 8:
        (void)replay::ReadPad(pad);
        break;
    case 9:
        (void)replay::NextPadPress(button);
        break;
    case 10:
        (void)replay::PadsUnplugged();
        break;
    case 11:
        (void)replay::WindowActive();
        break;
    case 12:
        (void)replay::CloseRequested();
        break;
    case 13:
        (void)replay::SoundPlaying(0);
        break;
    default: {
        static uint16_t frame[4] = {1, 2, 3, 4};
        static uint32_t shown = 0;
        // Now and then a scene begins, and its first frame is a checkpoint too.
        replay::Scene(++shown % 7 == 0 ? "table" : "game");
        if (replay::FrameShown(frame, 2, 2, 2)) replay::Checkpoint(0x1234);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replay::File file;
    std::string why;
    if (!replay::Decode(data, size, file, why) && why.empty()) std::abort(); // refusals say why
    // The same bytes with their length and checksum made good, so that what
    // follows them is read too, and played.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < 14) return 0;
    for (int i = 0; i < 4; ++i)
        bytes[6 + size_t(i)] = uint8_t(bytes.size() >> (8 * i));
    const uint32_t crc = replay::Crc32(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
    if (!replay::Decode(bytes.data(), bytes.size(), file, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (replay::Encode(file) != bytes) std::abort(); // what reads writes back the same

    // The player reads it from a file, as a run would.
    static const std::string path = fuzz::ScratchPath(".zvr");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    headless::Reset();
    headless::KeepFrames(false);
    replay::PlayBack(path, false, false);
    replay::SetAssetsChecksum(file.header.assetsChecksum);
    if (!replay::LoadPlayBack(why)) std::abort(); // it was read above
    replay::BeginGame(file.start);
    try {
        const std::vector<uint8_t>& order = file.reads;
        for (uint32_t i = 0; i < MostReads && i <= file.header.reads; ++i)
            ReadOnce(order.empty() ? int(i % 15) : order[i % order.size()] % 15);
        (void)replay::EndGame(file.header.score, file.header.stage, file.header.ending);
    } catch (const ProcessEnd&) {
        // The game departed from its record: said, and the run would end.
    }
    replay::Off();
    return 0;
}
