// Arbitrary bytes as the archive that holds the high-score table: the table
// is loaded, a new best score is saved, then another game changes the stored
// table and this one saves a second score. Whatever the bytes, the file keeps
// its length and every byte outside a sound "hs.dat" entry; an entry that is
// not sound (starting inside the header or directory, running past the end,
// overlapping another entry) is never written at all. With a whole table the
// other game's entry and both of ours must be in it at the end.
#include "FuzzArchive.h"
#include "assets/LibFile.h"
#include "hud/ModHighScore.h"
#include "hud/ScoreStore.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <cstring>

namespace {

int64_t Get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

std::string Key(const uint8_t* name) {
    std::string s(reinterpret_cast<const char*>(name), 12);
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The bytes a save may change, worked out from the raw archive on its own:
// the first min(size, 180) bytes of the first entry named "hs.dat", when it
// lies after the directory, inside the file and clear of every other entry.
struct Range {
    size_t from = 0, to = 0;
};

Range WritableRange(const std::vector<uint8_t>& b) {
    const int64_t count = Get32(b.data() + 9);
    const int64_t dataArea = 13 + 20 * count;
    int64_t found = -1;
    for (int64_t i = 0; i < count && found < 0; ++i)
        if (Key(b.data() + 13 + 20 * i) == "HS.DAT") found = i;
    if (found < 0) return {};
    const uint8_t* e = b.data() + 13 + 20 * found;
    const int64_t offset = Get32(e + 12) - 1, size = Get32(e + 16);
    const auto length = int64_t(b.size());
    if (size < 0 || offset < dataArea || offset >= length || offset + size > length) return {};
    for (int64_t j = 0; j < count; ++j) {
        const uint8_t* o = b.data() + 13 + 20 * j;
        const int64_t otherOffset = Get32(o + 12) - 1, otherSize = Get32(o + 16);
        if (j == found || otherSize <= 0 || size == 0) continue;
        if (otherOffset < offset + size && offset < otherOffset + otherSize) return {};
    }
    return {size_t(offset), size_t(offset + std::min<int64_t>(size, 180))};
}

std::vector<uint8_t> ReadBack(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

// Nothing outside the range changed, and the length is the same.
void CheckUnchangedOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                           Range range) {
    if (after.size() != before.size()) __builtin_trap();
    for (size_t k = 0; k < before.size(); ++k)
        if ((k < range.from || k >= range.to) && before[k] != after[k]) __builtin_trap();
}

bool HoldsRecord(const std::vector<uint8_t>& file, Range range, const char* name, int32_t score) {
    for (size_t r = range.from; r + 18 <= range.to; r += 18)
        if (std::memcmp(file.data() + r, name, 10) == 0 && Get32(file.data() + r + 10) == score)
            return true;
    return false;
}

// A new entry at the top of the table, as the name entry makes it.
void EnterAtTop(const char* name, int32_t points) {
    for (int32_t i = HighScoreCount - 1; i > 0; --i)
        highScores[i] = highScores[i - 1];
    highScores[0] = {name, points, 1};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string archive = fuzz::ScratchPath(".lib");
    fuzz::WriteBytes(archive, data, size);
    {
        LibFile lib;
        if (!lib.Openlib(archive)) return 0; // the game ends at once on these
    }
    const std::vector<uint8_t> original(data, data + size);
    const Range range = WritableRange(original);
    ForgetStoredTables();
    highScoreArchive = archive;
    try {
        LoadHighScores();
        EnterAtTop("FIRST     ", INT32_MAX - 2);
        SaveHighScores();
        std::vector<uint8_t> file = ReadBack(archive);
        CheckUnchangedOutside(original, file, range);

        // Another game puts its own best score on top of the file's table
        // meanwhile.
        const bool whole = range.to - range.from == 180;
        if (whole) {
            std::memmove(file.data() + range.from + 18, file.data() + range.from, 180 - 18);
            std::memcpy(file.data() + range.from, "OTHER     ", 10);
            const uint32_t other = INT32_MAX - 1;
            for (int k = 0; k < 4; ++k)
                file[range.from + 10 + k] = uint8_t(other >> (8 * k));
            fuzz::WriteBytes(archive, file.data(), file.size());
        }
        EnterAtTop("SECOND    ", INT32_MAX);
        SaveHighScores();
        const std::vector<uint8_t> last = ReadBack(archive);
        CheckUnchangedOutside(original, last, range);
        if (whole && (!HoldsRecord(last, range, "SECOND    ", INT32_MAX) ||
                      !HoldsRecord(last, range, "OTHER     ", INT32_MAX - 1) ||
                      !HoldsRecord(last, range, "FIRST     ", INT32_MAX - 2)))
            __builtin_trap();
    } catch (const ProcessEnd&) {
        __builtin_trap(); // an archive that opens never ends the game here
    }
    highScoreArchive.clear();
    return 0;
}
