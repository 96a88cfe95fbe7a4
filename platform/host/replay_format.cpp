/*
 * Turns a recorded game into one block of bytes and back. Encode writes the header, the start
 * state and the coded reads through a Writer, then fills in the total length and appends a CRC-32.
 * Decode checks magic, format, length and checksum in that order before it parses the other fields
 * through a bounds-checked Reader. The fields carry no tags, so PutStart and GetStart have to name
 * the same ones in the same order and widths. ReadFile loads a regular file of limited size and
 * hands it to Decode; failures return false with a reason in `why`.
 */
#include "platform/host/replay_format.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replay {

namespace {

// ---- writing ----
struct Writer {
    std::vector<uint8_t> out;
    void U8(uint8_t v) { out.push_back(v); }
    // Lowest byte first whatever the machine's own order: Le(0x0102, 2) appends 02, then 01. Bits
    // above the given width are dropped.
    void Le(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void Bytes(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
    // A short list: its length in one byte, at most MaxListBytes kept.
    void List(const std::vector<uint8_t>& v) {
        // The same limit that Reader::List enforces, so a written list is never refused for its
        // length; of 70 entries the first 64 are stored.
        const size_t n = v.size() < MaxListBytes ? v.size() : MaxListBytes;
        U8(uint8_t(n));
        Bytes(v.data(), n);
    }
};

// ---- reading: every read checks what is left first ----
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    // Once false it stays false and Take refuses every later read, so a long run of fields can be
    // read first and tested once at the end.
    bool ok = true;

    bool Take(size_t n) {
        if (!ok || size_t(end - at) < n) return ok = false;
        return true;
    }
    uint64_t Le(int bytes) {
        if (!Take(size_t(bytes))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(at[i]) << (8 * i);
        at += bytes;
        return v;
    }
    uint8_t U8() { return uint8_t(Le(1)); }
    void Bytes(uint8_t* p, size_t n) {
        if (!Take(n)) return;
        std::memcpy(p, at, n);
        at += n;
    }
    void List(std::vector<uint8_t>& v) {
        const size_t n = U8();
        // If the count itself could not be read, n is 0 but Take still fails, because ok is
        // already false.
        if (n > MaxListBytes || !Take(n)) {
            ok = false;
            return;
        }
        v.assign(at, at + n);
        at += n;
    }
};

void PutStart(Writer& w, const StartState& s) {
    w.U8(uint8_t((s.fullScreen ? 1 : 0) | (s.windowHadFocus ? 2 : 0) |
                 (s.windowEverHadFocus ? 4 : 0)));
    w.Le(s.padsUnplugged, 4);
    w.Bytes(s.highScores, sizeof s.highScores);
    w.List(s.leftKeys);
    w.List(s.rightKeys);
    w.List(s.fireKeys);
    w.List(s.pauseKeys);
    w.List(s.waveTauntOrder);
    // Stored as its 32-bit pattern: -1 becomes FF FF FF FF, which GetStart casts back to -1.
    w.Le(uint32_t(s.waveTauntIndex), 4);
    w.List(s.gloatOrder);
    w.Le(uint32_t(s.gloatIndex), 4);
    w.Bytes(s.keysDown, sizeof s.keysDown);
    w.U8(s.mouseButtons);
    w.U8(s.padAttached ? 1 : 0);
    w.Le(s.padButtons, 2);
    w.Le(uint16_t(s.padStick), 2);
    w.Le(uint16_t(s.fpsFrames), 2);
}

void GetStart(Reader& r, StartState& s) {
    const uint8_t flags = r.U8();
    // PutStart sets only bits 0 to 2, so a larger value was not written by it; Decode sees the
    // cleared ok and refuses the file.
    if (flags > 7) r.ok = false;
    s.fullScreen = flags & 1;
    s.windowHadFocus = flags & 2;
    s.windowEverHadFocus = flags & 4;
    s.padsUnplugged = uint32_t(r.Le(4));
    r.Bytes(s.highScores, sizeof s.highScores);
    r.List(s.leftKeys);
    r.List(s.rightKeys);
    r.List(s.fireKeys);
    r.List(s.pauseKeys);
    r.List(s.waveTauntOrder);
    s.waveTauntIndex = int32_t(uint32_t(r.Le(4)));
    r.List(s.gloatOrder);
    s.gloatIndex = int32_t(uint32_t(r.Le(4)));
    r.Bytes(s.keysDown, sizeof s.keysDown);
    s.mouseButtons = r.U8();
    const uint8_t attached = r.U8();
    if (attached > 1) r.ok = false;
    s.padAttached = attached == 1;
    s.padButtons = uint16_t(r.Le(2));
    s.padStick = int16_t(uint16_t(r.Le(2)));
    s.fpsFrames = int16_t(uint16_t(r.Le(2)));
}

} // namespace

// The common reflected CRC-32, as in zlib and PNG: the nine bytes "123456789" give 0xCBF43926. The
// table is filled on the first call and holds the effect of eight single-bit steps for each byte
// value.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        built = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> Encode(const File& file) {
    Writer w;
    const Header& h = file.header;
    w.Bytes(reinterpret_cast<const uint8_t*>(Magic), sizeof Magic);
    w.Le(h.format, 2);
    w.Le(0, 4); // the length, once known
    std::vector<uint8_t> version(h.gameVersion.begin(), h.gameVersion.end());
    w.List(version);
    w.Le(h.assetsChecksum, 8);
    w.Le(uint64_t(h.startedAt), 8);
    w.Le(uint32_t(h.score), 4);
    w.Le(uint32_t(h.stage), 4);
    w.Le(h.frames, 4);
    w.U8(uint8_t(h.ending));
    w.Le(h.reads, 4);
    PutStart(w, file.start);
    w.Le(file.reads.size(), 4);
    w.Bytes(file.reads.data(), file.reads.size());
    // The 4 added bytes are the checksum still to come. The length lands at offsets 6 to 9, behind
    // the magic and the format, and must be in place before the checksum is taken, which covers
    // it.
    const uint32_t length = uint32_t(w.out.size() + 4);
    for (int i = 0; i < 4; ++i)
        w.out[6 + size_t(i)] = uint8_t(length >> (8 * i));
    w.Le(Crc32(w.out.data(), w.out.size()), 4);
    return w.out;
}

bool Decode(const uint8_t* data, size_t size, File& file, std::string& why) {
    file = File{};
    if (size < 10 || std::memcmp(data, Magic, sizeof Magic) != 0) {
        why = "not a replay";
        return false;
    }
    Reader r{data + 4, data + size};
    const uint16_t format = uint16_t(r.Le(2));
    if (format == 0) {
        why = "not a replay (its format is 0)";
        return false;
    }
    // Tested before length and checksum, so a newer file is reported as newer and not as damaged.
    if (format > FormatVersion) {
        why = "a replay of format " + std::to_string(format) + ", newer than this game reads (" +
              std::to_string(FormatVersion) + ")";
        return false;
    }
    const uint32_t length = uint32_t(r.Le(4));
    // 14 bytes are the 10 read so far plus the checksum; with fewer, `size - 4` would reach back
    // into the length field.
    if (length != size || size < 14) {
        why = length > size ? "damaged (it is cut short)" : "damaged (it runs on past its end)";
        return false;
    }
    if (Crc32(data, size - 4) != uint32_t(Reader{data + size - 4, data + size}.Le(4))) {
        why = "damaged (its checksum does not match)";
        return false;
    }
    // The checksum is no field: parsing has to stop exactly here, and bytes left over are refused
    // just as missing ones are.
    r.end = data + size - 4;
    Header& h = file.header;
    h.format = format;
    std::vector<uint8_t> version;
    r.List(version);
    h.gameVersion.assign(version.begin(), version.end());
    h.assetsChecksum = r.Le(8);
    h.startedAt = int64_t(r.Le(8));
    h.score = int32_t(uint32_t(r.Le(4)));
    h.stage = int32_t(uint32_t(r.Le(4)));
    h.frames = uint32_t(r.Le(4));
    const uint8_t ending = r.U8();
    h.ending = Ending(ending);
    h.reads = uint32_t(r.Le(4));
    GetStart(r, file.start);
    const uint32_t readBytes = uint32_t(r.Le(4));
    // Checked against the bytes present before the copy, so a false count cannot cause a huge
    // allocation.
    if (r.Take(readBytes)) {
        file.reads.assign(r.at, r.at + readBytes);
        r.at += readBytes;
    }
    if (!r.ok || r.at != r.end || ending > uint8_t(Ending::Closed)) {
        // Whole by its checksum, yet not laid out as this format says.
        why = "damaged (its fields do not add up)";
        file = File{};
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, File& file, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("cannot be read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        // Counts the bytes actually read, and does so before they are added, so the buffer never
        // holds more than MaxFileBytes.
        if (bytes.size() + size_t(n) > MaxFileBytes) {
            why = "is larger than any replay (" + std::to_string(MaxFileBytes >> 20) + " MB)";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (!Decode(bytes.data(), bytes.size(), file, why)) {
        // Makes Decode's "not a replay" into "is not a replay", in line with the other reasons
        // given here.
        why = "is " + why;
        return false;
    }
    return true;
}

} // namespace replay
