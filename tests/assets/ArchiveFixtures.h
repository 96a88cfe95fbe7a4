// Small fixtures for the archive tests: a temporary folder, raw file bytes,
// little-endian fields, and bitmaps and waves built byte by byte.
#pragma once

#include "support/ScratchFolder.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A fresh folder, removed with everything in it when the fixture goes.
using TempDir = ScratchFolder;

// Root may read and write what its mode forbids: cases that depend on it
// skip plainly under the other kind of user.
inline bool Root() {
    return ::geteuid() == 0;
}

// A tmpfs of `bytes` mounted at a fresh folder (root only), unmounted when
// the fixture goes; mounted() is false where the system refuses.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& at, size_t bytes) : path_(at) {
        std::filesystem::create_directories(at);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    // Mounts it again read-only; false where the system refuses.
    bool MakeReadOnly() {
        return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::string path_;
    bool mounted_ = false;
};

// The names in `folder` that are a rewrite's temporaries ("NAME.zorvane-...").
inline std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".zorvane-") != std::string::npos) found.push_back(name);
    }
    return found;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `count` bytes counting up from `first`, so every entry's bytes differ.
inline Bytes Pattern(size_t count, uint8_t first) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutText(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}
inline int32_t Get32(const Bytes& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}

// An archive laid out by hand: the directory lists `entries` in order, but
// their bytes (each with its 0x00) lie in the data area in `stored` order
// (indices into `entries`), each after `gap` filler bytes of 0xEE, as no
// archive built entry by entry lies.
struct HandEntry {
    std::string name;
    Bytes bytes;
};
inline Bytes HandArchive(const std::vector<HandEntry>& entries, const std::vector<size_t>& stored,
                         size_t gap) {
    Bytes data;
    std::vector<uint32_t> starts(entries.size());
    const size_t dataStart = 14 + 20 * entries.size();
    for (const size_t i : stored) {
        data.insert(data.end(), gap, 0xEE);
        starts[i] = uint32_t(dataStart + data.size());
        data.insert(data.end(), entries[i].bytes.begin(), entries[i].bytes.end());
        data.push_back(0x00);
    }
    Bytes b;
    PutText(b, "KvarLib");
    b.push_back(0x00);
    b.push_back(0x01);
    Put32(b, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name = entries[i].name;
        name.resize(12, ' ');
        PutText(b, name);
        Put32(b, starts[i]);
        Put32(b, uint32_t(entries[i].bytes.size()));
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A Windows bitmap: `rows` top-down, each of width pixels of bits / 8 bytes
// (B, G, R for 24 bits; palette indices for 8 bits), stored bottom-up with
// rows padded to 4 bytes. sizeImage < 0 writes the true size.
struct Bitmap {
    int32_t width = 0, height = 0;
    uint16_t bits = 24;
    std::vector<uint32_t> palette; // 0x00RRGGBB, padded to 256
    std::vector<Bytes> rows;       // top-down, unpadded
    int64_t sizeImage = -1;

    Bytes Encode() const {
        const size_t bytesPerPixel = bits / 8 ? bits / 8 : 1;
        const size_t stride = (width * bytesPerPixel + 3) & ~size_t(3);
        Bytes data;
        for (int32_t k = height - 1; k >= 0; --k) {
            Bytes row = size_t(k) < rows.size() ? rows[k] : Bytes{};
            row.resize(stride, 0);
            data.insert(data.end(), row.begin(), row.end());
        }
        const uint32_t paletteBytes = bits == 8 ? 1024 : 0;
        Bytes b;
        PutText(b, "BM");
        Put32(b, uint32_t(54 + paletteBytes + data.size()));
        Put32(b, 0);
        Put32(b, 54 + paletteBytes);
        Put32(b, 40);
        Put32(b, uint32_t(width));
        Put32(b, uint32_t(height));
        Put16(b, 1);
        Put16(b, bits);
        Put32(b, 0);
        Put32(b, sizeImage < 0 ? uint32_t(data.size()) : uint32_t(sizeImage));
        Put32(b, 2835);
        Put32(b, 2835);
        Put32(b, 0);
        Put32(b, 0);
        if (bits == 8)
            for (size_t i = 0; i < 256; ++i)
                Put32(b, i < palette.size() ? palette[i] : 0);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

// A solid 24-bit picture of one colour.
inline Bitmap SolidBitmap(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    Bitmap bmp;
    bmp.width = width;
    bmp.height = height;
    Bytes row;
    for (int32_t x = 0; x < width; ++x)
        row.insert(row.end(), {b, g, r});
    bmp.rows.assign(size_t(height), row);
    return bmp;
}

// A RIFF/WAVE file: the canonical format chunk, then `between` (whole
// chunks), then the data chunk under `dataTag`.
struct Wave {
    uint16_t formatTag = 1, channels = 1;
    uint32_t samplesPerSec = 22050;
    uint16_t bitsPerSample = 16;
    Bytes between;
    std::string dataTag = "data";
    Bytes samples;

    Bytes Encode() const {
        const uint16_t blockAlign = uint16_t(channels * bitsPerSample / 8);
        Bytes b;
        PutText(b, "RIFF");
        Put32(b, uint32_t(36 + between.size() + samples.size()));
        PutText(b, "WAVEfmt ");
        Put32(b, 16);
        Put16(b, formatTag);
        Put16(b, channels);
        Put32(b, samplesPerSec);
        Put32(b, samplesPerSec * blockAlign);
        Put16(b, blockAlign);
        Put16(b, bitsPerSample);
        b.insert(b.end(), between.begin(), between.end());
        PutText(b, dataTag);
        Put32(b, uint32_t(samples.size()));
        b.insert(b.end(), samples.begin(), samples.end());
        return b;
    }
};

} // namespace fixtures
