// Arbitrary bytes as a whole archive: open it, look every entry up by its
// stored name, copy each out, then add one entry, and delete the first. A
// damaged archive may be refused (PlatformError), and is then left byte for
// byte as it was; a rewrite that goes through keeps every other entry's
// bytes. Nothing may crash or read out of bounds.
#include "FuzzArchive.h"
#include "assets/LibFile.h"
#include "platform/PlatformError.h"

#include <optional>

namespace {

using Entry = std::optional<std::vector<uint8_t>>; // none: not inside the file

std::vector<Entry> EveryEntry(LibFile& lib) {
    std::vector<Entry> entries;
    for (int32_t i = 1; i <= lib.entries(); ++i) {
        std::vector<uint8_t> bytes;
        entries.push_back(lib.ReadEntry(i, bytes) ? Entry(std::move(bytes)) : std::nullopt);
    }
    return entries;
}

// Entry `i` (1-based) of `lib` must hold `expected`, which must have been
// readable: a rewrite carries over only entries that lie inside the file.
void MustHold(LibFile& lib, int32_t i, const Entry& expected) {
    std::vector<uint8_t> bytes;
    if (!expected || !lib.ReadEntry(i, bytes) || bytes != *expected) __builtin_trap();
}

} // namespace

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

    // Each rewrite starts from the archive as given: its entries in any
    // order, with gaps or without.
    const std::vector<uint8_t> file(data, data + size);
    const std::vector<Entry> before = EveryEntry(lib);
    const uint8_t three[] = {1, 2, 3};
    fuzz::WriteBytes(added, three, sizeof three);
    try {
        if (!lib.AddFile(added) || lib.entries() != n + 1) __builtin_trap();
        for (int32_t i = 1; i <= n; ++i)
            MustHold(lib, i, before[size_t(i) - 1]);
        MustHold(lib, n + 1, std::vector<uint8_t>(three, three + sizeof three));
    } catch (const PlatformError&) {
        if (fuzz::ReadBytes(archive) != file) __builtin_trap();
    }

    if (n < 1) return 0;
    fuzz::WriteBytes(archive, data, size);
    if (!lib.Openlib(archive)) __builtin_trap();
    try {
        lib.DeleteFile(lib.Filename(1));
        if (lib.entries() != n - 1) __builtin_trap();
        for (int32_t i = 2; i <= n; ++i)
            MustHold(lib, i - 1, before[size_t(i) - 1]);
    } catch (const PlatformError&) {
        if (fuzz::ReadBytes(archive) != file) __builtin_trap();
    }
    return 0;
}
