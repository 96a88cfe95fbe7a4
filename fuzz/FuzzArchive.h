// Writes the fuzzer's bytes as a file the archive code can open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

// Every scratch path this process made, removed when it exits.
inline std::vector<std::string>& ScratchPaths() {
    static std::vector<std::string> paths;
    return paths;
}

inline void RemoveScratchFiles() {
    for (const std::string& path : ScratchPaths())
        std::remove(path.c_str());
}

// A path of this process's own, in memory when the system offers it; the
// file is removed when the process exits.
inline std::string ScratchPath(const char* suffix) {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string path =
        std::string(folder) + "/zorvane-fuzz-" + std::to_string(getpid()) + suffix;
    if (ScratchPaths().empty()) std::atexit(RemoveScratchFiles);
    ScratchPaths().push_back(path);
    return path;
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
