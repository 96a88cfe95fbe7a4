// Arbitrary bytes as a whole archive: open it, look every entry up by its
// stored name, copy each out, then delete one and add one. A damaged entry
// may be refused (PlatformError); nothing may crash or read out of bounds.
#include "FuzzArchive.h"
#include "assets/LibFile.h"
#include "platform/PlatformError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string archive = fuzz::ScratchPath(".lib");
    static const std::string out = fuzz::ScratchPath(".out");
    static const std::string added = fuzz::ScratchPath(".add");
    fuzz::WriteBytes(archive, data, size);

    LibFile lib;
    if (!lib.Openlib(archive)) return 0;
    const int32_t n = lib.entries();
    for (int32_t i = 1; i <= n && i <= 64; ++i) {
        const std::string name = lib.Filename(i);
        const int32_t found = lib.filenumber(name);
        if (found < 1 || found > i) __builtin_trap(); // its own name must find it
        (void)lib.filestart(i);
        (void)lib.filesize(i);
        try {
            lib.ExtractFile(name, out);
        } catch (const PlatformError&) {
        }
    }
    (void)lib.filestart(n + 1);
    try {
        if (n > 0) lib.DeleteFile(lib.Filename(1));
        const uint8_t three[] = {1, 2, 3};
        fuzz::WriteBytes(added, three, sizeof three);
        lib.AddFile(added);
    } catch (const PlatformError&) {
    }
    return 0;
}
