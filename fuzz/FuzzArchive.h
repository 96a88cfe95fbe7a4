// Writes the fuzzer's bytes as a file the archive code can open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fuzz {

// A folder of this process's own for its scratch files, made on first use
// with an unpredictable name (in memory when the system offers it) and
// removed with everything in it when the process exits.
inline std::string& ScratchFolder() {
    static std::string folder;
    return folder;
}

inline void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

// A path in the scratch folder, named by `suffix` (".lib").
inline std::string ScratchPath(const char* suffix) {
    if (ScratchFolder().empty()) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                 : tmp && *tmp                 ? tmp
                                                               : "/tmp";
        std::string pattern = base + "/zorvane-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror(pattern.c_str());
            std::abort();
        }
        ScratchFolder() = pattern;
        std::atexit(RemoveScratchFolder);
    }
    return ScratchFolder() + "/scratch" + suffix;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        b.push_back(uint8_t(v >> shift));
}

// A well-formed archive holding one entry `name` with the given bytes.
inline std::vector<uint8_t> OneEntryArchive(const std::string& name, const uint8_t* data,
                                            size_t size) {
    std::vector<uint8_t> b = {'K', 'v', 'a', 'r', 'L', 'i', 'b', 0x00, 0x01};
    Put32(b, 1);
    std::string padded = name;
    padded.resize(12, ' ');
    b.insert(b.end(), padded.begin(), padded.end());
    Put32(b, 34);
    Put32(b, uint32_t(size));
    b.insert(b.end(), data, data + size);
    b.push_back(0x00);
    return b;
}

} // namespace fuzz
