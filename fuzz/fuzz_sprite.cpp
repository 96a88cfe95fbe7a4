// Arbitrary bytes as a bitmap entry, loaded into a sprite on the headless
// display. The error exit (ProcessEnd) is a clean end; a crash or a
// sanitizer report is not.
#include "FuzzArchive.h"
#include "assets/LibFile.h"
#include "platform/DirectDraw.h"
#include "platform/PlatformError.h"
#include "platform/Surface.h"
#include "platform/host/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string archive = fuzz::ScratchPath(".lib");
    const std::vector<uint8_t> bytes = fuzz::OneEntryArchive("a.bmp", data, size);
    fuzz::WriteBytes(archive, bytes.data(), bytes.size());

    // The host keeps every message box shown; forget them now and then.
    static uint32_t runs = 0;
    if (runs++ % 4096 == 0) headless::Reset();
    InitWindowed(8, 8);
    LibFile lib;
    if (!lib.Openlib(archive)) __builtin_trap();
    try {
        const int32_t id = lib.CreateSpriteFromLibrary("a.bmp", true, true, 0, true);
        BlitSprite(id, 0, 0, false, false);
        Surface target(4, 4);
        lib.Draw2DC(target, "a.bmp");
    } catch (const ProcessEnd&) {
    }
    CloseDisplay();
    return 0;
}
