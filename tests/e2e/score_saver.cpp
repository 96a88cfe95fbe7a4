// The kill test's two halves (tests/e2e/kill_saves.sh).
//
//   score_saver save ARCHIVE          saves new best scores one after another
//                                     for ever, printing each score once its
//                                     save has returned
//   score_saver check ARCHIVE LAST    exit 0 when ARCHIVE is a whole archive
//                                     laid out as the format says, its
//                                     entries hold what was put in them, and
//                                     its table is whole and holds LAST
//   score_saver pattern FILE SIZE     writes an entry's bytes as check wants
//                                     them
//   score_saver table FILE            writes the starting table
//
// A saved entry is named "S" and its score in nine digits, with the score's
// remainder by 97 as its level, so a torn record shows.
#include "assets/LibFile.h"
#include "hud/ModHighScore.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}

std::string SavedName(int32_t score) {
    char name[16];
    std::snprintf(name, sizeof name, "S%09d", score);
    return name;
}

int Save(const std::string& archive) {
    highScoreArchive = archive;
    LoadHighScores();
    for (int32_t next = highScores[0].score + 1;; ++next) {
        for (int32_t i = HighScoreCount - 1; i > 0; --i)
            highScores[i] = highScores[i - 1];
        highScores[0] = {SavedName(next), next, next % 97};
        if (SaveHighScores()) {
            std::printf("%d\n", next);
            std::fflush(stdout);
        }
    }
}

int Bad(const std::string& why) {
    std::fprintf(stderr, "score_saver: %s\n", why.c_str());
    return 1;
}

// The bytes kill_saves.sh puts in every entry but the table: byte k is
// (k * 7 + the name's length) mod 251.
bool HoldsItsPattern(const std::vector<uint8_t>& file, size_t at, int32_t size, size_t nameLength) {
    for (int32_t k = 0; k < size; ++k)
        if (file[at + size_t(k)] != uint8_t((size_t(k) * 7 + nameLength) % 251)) return false;
    return true;
}

int Check(const std::string& archive, int32_t last) {
    std::ifstream in(archive, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    LibFile lib;
    if (!lib.Openlib(archive) || file.size() < 13) return Bad("not a valid archive");
    // The layout rule, with every entry's 0x00 byte, and nothing after it.
    int64_t start = 14 + 20 * int64_t(lib.entries());
    for (int32_t i = 1; i <= lib.entries(); ++i) {
        const int32_t size = lib.filesize(i);
        if (lib.filestart(i) != start || size < 0 || start + size > int64_t(file.size()) ||
            file[size_t(start - 1 + size)] != 0)
            return Bad("entry " + std::to_string(i) + " is not where the layout puts it");
        std::string name = lib.Filename(i);
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != "hs.dat" && !HoldsItsPattern(file, size_t(start - 1), size, name.size()))
            return Bad("the bytes of " + name + " changed");
        start += size + 1;
    }
    if (start - 1 != int64_t(file.size())) return Bad("bytes after the last entry");
    const int32_t n = lib.filenumber("hs.dat");
    if (n < 1 || lib.filesize(n) != HighScoreTableSize) return Bad("no whole hs.dat");
    const size_t at = size_t(lib.filestart(n) - 1);
    bool holdsLast = last == 0;
    int32_t previous = INT32_MAX;
    for (int32_t r = 0; r < HighScoreCount; ++r) {
        const size_t p = at + size_t(HighScoreRecordSize * r);
        const std::string name(file.begin() + long(p), file.begin() + long(p) + 10);
        const int32_t score = Get32(file, p + 10), level = Get32(file, p + 14);
        const bool initial = name.rfind("PLAYER", 0) == 0 &&
                             score == 1000 - 100 * std::atoi(name.c_str() + 6) &&
                             level == 10 - std::atoi(name.c_str() + 6);
        if (!initial && (name != SavedName(score) || level != score % 97))
            return Bad("record " + std::to_string(r) + " is torn");
        if (score > previous) return Bad("the table is out of order");
        previous = score;
        holdsLast = holdsLast || score >= last;
    }
    if (!holdsLast) return Bad("the score " + std::to_string(last) + " that was saved is lost");
    return 0;
}

int Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.flush() ? 0 : Bad("cannot write " + path);
}

int Pattern(const std::string& path, int32_t size) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = uint8_t((k * 7 + name.size()) % 251);
    return Write(path, bytes);
}

// Ten records "PLAYERi", score 1000 - 100 i, level 10 - i.
int Table(const std::string& path) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < HighScoreCount; ++i) {
        std::string name = "PLAYER" + std::to_string(i);
        name.resize(10, ' ');
        bytes.insert(bytes.end(), name.begin(), name.end());
        for (const int32_t v : {1000 - 100 * i, 10 - i})
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    }
    return Write(path, bytes);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "save") return Save(args[1]);
    if (args.size() == 3 && args[0] == "check") return Check(args[1], std::atoi(args[2].c_str()));
    if (args.size() == 3 && args[0] == "pattern")
        return Pattern(args[1], std::atoi(args[2].c_str()));
    if (args.size() == 2 && args[0] == "table") return Table(args[1]);
    std::fprintf(stderr, "usage: score_saver save ARCHIVE | check ARCHIVE LAST | pattern FILE SIZE"
                         " | table FILE\n");
    return 2;
}
