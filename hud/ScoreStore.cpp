#include "hud/ScoreStore.h"

#include "assets/LibFile.h"
#include "assets/SafeFile.h"
#include "platform/EscapedText.h"
#include "platform/PlatformError.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TableBytes = std::array<uint8_t, HighScoreTableSize>;

constexpr int64_t HeaderSize = 13;
constexpr int64_t EntrySize = 20;

// What this run knows of one archive's table.
struct KnownTable {
    bool read = false;    // `stored` and `shown` hold something
    bool refused = false; // its "hs.dat" was found damaged: never written again
    std::string damage;
    TableBytes stored{}; // the entry's bytes as this run last read or wrote them
    TableBytes shown{};  // the table in memory at that moment
};
std::map<std::string, KnownTable> knownTables;

// The private copy of a damaged table, alive for the rest of the run.
int salvageFd = -1;

int32_t GetInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
}

// ---- where "hs.dat" lies ----

// The entry's place in the file and how much of the table it can take. An
// entry is sound when it lies wholly in the data area: after the directory,
// within the file, overlapping no other entry. A damaged one says why, and
// how many of its bytes from its start can still be read (those inside the
// file after the directory).
struct TablePlace {
    int32_t number = -1; // -1: no entry
    int64_t offset = 0;
    int32_t length = 0; // the entry's size, at most the table's
    int32_t readable = 0;
    std::string damage;
};

TablePlace PlaceOfTable(const LibFile& lib, int64_t fileLength) {
    TablePlace place;
    place.number = lib.filenumber("hs.dat");
    if (place.number < 1) return place;
    const int64_t start = lib.filestart(place.number);
    const int64_t size = lib.filesize(place.number);
    const int64_t dataArea = HeaderSize + EntrySize * lib.entries();
    place.offset = start - 1;
    place.length = static_cast<int32_t>(std::clamp<int64_t>(size, 0, HighScoreTableSize));
    if (size < 0) {
        place.damage = "has a negative size";
    } else if (place.offset < dataArea) {
        place.damage =
            place.offset < HeaderSize ? "starts inside the header" : "starts inside the directory";
    } else if (place.offset >= fileLength) {
        place.damage = "starts past the end of the file";
    } else {
        place.readable =
            static_cast<int32_t>(std::min<int64_t>(place.length, fileLength - place.offset));
        if (place.offset + size > fileLength) place.damage = "runs past the end of the file";
        for (int32_t j = 1; j <= lib.entries() && place.damage.empty(); ++j) {
            const int64_t other = int64_t(lib.filestart(j)) - 1;
            const int64_t otherSize = lib.filesize(j);
            if (j == place.number || otherSize <= 0 || size == 0) continue;
            if (other < place.offset + size && place.offset < other + otherSize) {
                std::string name = lib.Filename(j);
                name.erase(name.find_last_not_of(' ') + 1);
                place.damage = "overlaps the entry \"" + EscapedText(name) + "\"";
            }
        }
    }
    return place;
}

int64_t LengthOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
}

// Reads the first `count` bytes of the entry; the rest of `bytes` stays cleared.
TableBytes ReadTableBytes(int fd, int64_t offset, int32_t count) {
    TableBytes bytes{};
    if (count > 0 && !ReadAt(fd, offset, bytes.data(), size_t(count))) bytes.fill(0);
    return bytes;
}

LibFile OpenValidArchive(const std::string& path) {
    LibFile lib;
    if (!lib.Openlib(path)) {
        std::cerr << "zorvane: " << EscapedText(path) << " is not a valid archive\n";
        EndProcess(1);
    }
    return lib;
}

bool SameBytes(const TableBytes& a, const TableBytes& b, int32_t count) {
    return std::equal(a.begin(), a.begin() + count, b.begin());
}

using Record = std::array<uint8_t, HighScoreRecordSize>;

Record RecordOf(const TableBytes& table, int i) {
    Record r;
    std::copy_n(table.begin() + HighScoreRecordSize * i, HighScoreRecordSize, r.begin());
    return r;
}

// The records of `now` that are not in `before`, best first: those left out
// of the longest run of records the two tables share in order, so an entry
// put in (the ones below moving down) or written over is told apart from
// the records that only moved.
std::vector<Record> AddedRecords(const TableBytes& now, const TableBytes& before) {
    constexpr int N = HighScoreCount;
    int common[N + 1][N + 1] = {};
    for (int i = N - 1; i >= 0; --i)
        for (int j = N - 1; j >= 0; --j)
            common[i][j] = RecordOf(now, i) == RecordOf(before, j)
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<Record> added;
    int i = 0, j = 0;
    while (i < N) {
        if (j < N && RecordOf(now, i) == RecordOf(before, j)) {
            ++i;
            ++j;
        } else if (j < N && common[i][j + 1] >= common[i + 1][j]) {
            ++j;
        } else {
            added.push_back(RecordOf(now, i++));
        }
    }
    return added;
}

// Places each added record into `table` before the first entry it beats,
// as a new score is placed; the last entries fall off the end.
TableBytes PlaceByScore(TableBytes table, const std::vector<Record>& added) {
    for (const auto& r : added) {
        const int32_t score = GetInt32(r.data() + 10);
        int i = 0;
        while (i < HighScoreCount && score <= GetInt32(table.data() + HighScoreRecordSize * i + 10))
            ++i;
        if (i == HighScoreCount) continue;
        std::copy_backward(table.begin() + HighScoreRecordSize * i,
                           table.end() - HighScoreRecordSize, table.end());
        std::copy(r.begin(), r.end(), table.begin() + HighScoreRecordSize * i);
    }
    return table;
}

// ---- the per-user archive ----

// An archive holding the single entry "hs.dat" with `table`.
std::vector<uint8_t> TableArchive(const TableBytes& table) {
    std::vector<uint8_t> bytes = {'K', 'v', 'a', 'r', 'L', 'i', 'b', 0x00, 0x01};
    PutInt32(bytes, 1);
    const char name[] = "hs.dat      ";
    bytes.insert(bytes.end(), name, name + 12);
    PutInt32(bytes, int32_t(HeaderSize + EntrySize + 1));
    PutInt32(bytes, HighScoreTableSize);
    bytes.insert(bytes.end(), table.begin(), table.end());
    bytes.push_back(0x00);
    return bytes;
}

// What is wrong with a per-user archive ("" when nothing is), and the table
// bytes that could be read from it (cleared beyond them).
struct Inspection {
    std::string damage;
    TableBytes table{};
};

Inspection Inspect(const std::string& path) {
    Inspection result;
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        result.damage = errno == EISDIR ? "it is a folder"
                        : errno == EINVAL
                            ? "it is not a regular file"
                            : std::string("it cannot be read: ") + std::strerror(errno);
        return result;
    }
    ::close(fd);
    // The directory is read under the lock: a rewrite moves every entry.
    LockedFile file;
    try {
        OpenLocked(path, LockFor::Reading, file);
    } catch (const PlatformError& e) {
        result.damage = e.description;
        return result;
    }
    LibFile lib;
    if (!lib.Openlib(path)) {
        result.damage = "not an archive";
        return result;
    }
    const TablePlace place = PlaceOfTable(lib, LengthOf(file.fd));
    if (place.number < 1) {
        result.damage = "no \"hs.dat\" entry";
        return result;
    }
    result.table = ReadTableBytes(file.fd, place.offset, place.readable);
    if (!place.damage.empty())
        result.damage = "\"hs.dat\" " + place.damage;
    else if (place.readable < HighScoreTableSize)
        result.damage = "\"hs.dat\" holds only " + std::to_string(place.readable) + " of its " +
                        std::to_string(HighScoreTableSize) + " bytes";
    return result;
}

// The table of a damaged archive, kept in memory for this run: the game reads
// and saves it like any archive, and the player's file stays as it was.
std::string SalvageCopy(const TableBytes& table) {
    if (salvageFd >= 0) ::close(salvageFd);
    salvageFd = -1;
    const std::vector<uint8_t> bytes = TableArchive(table);
    const int fd = ::memfd_create("zorvane-scores", MFD_CLOEXEC);
    if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size())) {
        if (fd >= 0) ::close(fd);
        return ""; // the installed table, which is never written
    }
    salvageFd = fd;
    return "/proc/self/fd/" + std::to_string(fd);
}

// Makes the per-user archive from the installed table; an error text on failure.
std::string CreateFromInstalled(const std::string& installed, const std::string& perUser) {
    TableBytes table{};
    try {
        LockedFile file;
        OpenLocked(installed, LockFor::Reading, file);
        LibFile source;
        if (!source.Openlib(installed)) return EscapedText(installed) + " is not a valid archive";
        const TablePlace place = PlaceOfTable(source, LengthOf(file.fd));
        if (place.number < 1 || !place.damage.empty() || place.readable < HighScoreTableSize)
            return EscapedText(installed) + " holds no complete \"hs.dat\"";
        if (!ReadAt(file.fd, place.offset, table.data(), table.size()))
            return "cannot read " + EscapedText(installed);
    } catch (const PlatformError& e) {
        return e.description;
    }
    const fs::path folder = fs::path(perUser).parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return "cannot make " + EscapedText(folder.string()) + ": " + error.message();
    try {
        // Written beside it and renamed into place, so no half-written
        // archive is ever seen; one another game made meanwhile is kept.
        Temporary temporary;
        MakeTemporary(perUser, temporary);
        const std::vector<uint8_t> bytes = TableArchive(table);
        if (!WriteAll(temporary.fd, bytes.data(), bytes.size()))
            return "cannot write in " + EscapedText(folder.string()) + ": " + std::strerror(errno);
        PutInPlace(temporary, perUser, NewFileMode(), uid_t(-1), gid_t(-1), false);
    } catch (const PlatformError& e) {
        return e.description;
    }
    return "";
}

std::string CannotKeep(const std::string& perUser, const std::string& why) {
    std::cerr << "zorvane: the high scores cannot be kept in " << EscapedText(perUser) << " ("
              << why << "); new scores will not be saved\n";
    return "";
}

} // namespace

bool ArchiveWritable(const std::string& path) {
    return FileWritable(path);
}

std::string ScoreArchiveDamage(const std::string& path) {
    return Inspect(path).damage;
}

std::string PerUserScoreArchive() {
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !*home) return "";
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "zorvane" / "scores.lib").string();
}

std::string ScoreArchiveFor(const std::string& installed, const std::string& perUser) {
    // Past a file-size limit, making the per-user archive or saving a table
    // fails and says so: the signal would end the game and leave a temporary.
    IgnoreFileSizeSignal();
    // A build folder, or a missing archive: the game's own rule, unchanged.
    struct stat st {};
    if (::stat(installed.c_str(), &st) != 0 || ArchiveWritable(installed)) return "";
    if (perUser.empty()) {
        std::cerr << "zorvane: no home folder to keep the high scores in; new scores will not "
                     "be saved\n";
        return "";
    }
    // What a killed run left: temporaries of the per-user archive that no
    // living game holds locked. Nothing else in the folder is ours to remove.
    RemoveStaleTemporaries(perUser);
    if (::lstat(perUser.c_str(), &st) != 0) {
        if (errno != ENOENT) return CannotKeep(perUser, std::strerror(errno));
        const std::string why = CreateFromInstalled(installed, perUser);
        if (!why.empty()) return CannotKeep(perUser, why);
        return perUser;
    }
    if (::stat(perUser.c_str(), &st) != 0)
        return CannotKeep(perUser, errno == ENOENT  ? "it is a link to nothing"
                                   : errno == ELOOP ? "it is a loop of links"
                                                    : std::strerror(errno));
    const Inspection found = Inspect(perUser);
    if (found.damage.empty()) return perUser;
    std::cerr << "zorvane: the high-score archive " << EscapedText(perUser) << " is damaged ("
              << found.damage
              << "); playing on with the scores that could be read, and the file is left as it "
                 "is (new scores are not saved)\n";
    return SalvageCopy(found.table);
}

void ChooseScoreArchive() {
    highScoreArchive = ScoreArchiveFor(LibraryPath(), PerUserScoreArchive());
}

// ---- reading and writing the table ----

void ReadStoredTable(const std::string& path, uint8_t (&bytes)[HighScoreTableSize]) {
    std::fill(bytes, bytes + HighScoreTableSize, 0);
    const LibFile opened = OpenValidArchive(path);
    KnownTable& known = knownTables[path];
    known = KnownTable{};
    known.read = true;
    if (opened.filenumber("hs.dat") < 1) return; // a cleared table, never saved
    // The directory is read again under the lock: a rewrite moves every entry.
    LockedFile file;
    LibFile lib;
    try {
        OpenLocked(path, LockFor::Reading, file);
        if (!lib.Openlib(path))
            throw PlatformError(0, EscapedText(path) + " is no longer a valid archive");
    } catch (const PlatformError& e) {
        std::cerr << "zorvane: the high scores cannot be read: " << e.description << "\n";
        return;
    }
    const TablePlace place = PlaceOfTable(lib, LengthOf(file.fd));
    const TableBytes table = ReadTableBytes(file.fd, place.offset, place.readable);
    if (!place.damage.empty()) {
        known.refused = true;
        known.damage = "its \"hs.dat\" entry " + place.damage;
        std::cerr << "zorvane: the high-score entry \"hs.dat\" of " << EscapedText(path) << " "
                  << place.damage << "; playing on with what could be read of it, and new scores "
                  << "will not be saved there\n";
    }
    known.stored = table;
    known.shown = table;
    std::copy(table.begin(), table.end(), bytes);
}

bool WriteStoredTable(const std::string& path, const uint8_t (&bytes)[HighScoreTableSize]) {
    const LibFile opened = OpenValidArchive(path);
    KnownTable& known = knownTables[path];
    auto notSaved = [&](const std::string& why) {
        std::cerr << "zorvane: the high scores could not be saved to " << EscapedText(path) << " ("
                  << why << ")\n";
        return false;
    };
    if (known.refused) return notSaved(known.damage);
    if (opened.filenumber("hs.dat") < 1) return notSaved("it has no \"hs.dat\" entry");
    // Decided before anything is opened for writing, whoever runs the game.
    const std::string readOnly = NotWritableReason(path);
    if (!readOnly.empty()) return notSaved("it " + readOnly);

    LockedFile file;
    try {
        OpenLocked(path, LockFor::Updating, file);
    } catch (const PlatformError& e) {
        return notSaved(e.description);
    }
    // The directory as it stands now, under the lock.
    LibFile lib;
    if (!lib.Openlib(path)) return notSaved("it is no longer a valid archive");
    const TablePlace place = PlaceOfTable(lib, LengthOf(file.fd));
    if (place.number < 1) return notSaved("it has no \"hs.dat\" entry");
    if (!place.damage.empty()) {
        known.refused = true;
        known.damage = "its \"hs.dat\" entry " + place.damage;
        return notSaved(known.damage);
    }
    if (place.length == 0) return notSaved("its \"hs.dat\" entry is empty");

    TableBytes table;
    std::copy(bytes, bytes + HighScoreTableSize, table.begin());
    TableBytes written = table;
    const TableBytes now = ReadTableBytes(file.fd, place.offset, place.length);
    // Another game saved since this one last looked: keep its entries and
    // place ours among them.
    const int32_t n = place.length;
    if (known.read && !(SameBytes(now, known.stored, n) && SameBytes(known.shown, known.stored, n)))
        written = PlaceByScore(now, AddedRecords(table, known.shown));
    if (!WriteAt(file.fd, place.offset, written.data(), size_t(n)) || ::fsync(file.fd) != 0)
        return notSaved(std::strerror(errno));
    known.read = true;
    known.stored = TableBytes{};
    std::copy_n(written.begin(), n, known.stored.begin());
    known.shown = table;
    if (n < HighScoreTableSize) {
        std::cerr << "zorvane: the high scores were saved to " << EscapedText(path)
                  << " only in part (its \"hs.dat\" holds " << n << " of the table's "
                  << HighScoreTableSize << " bytes)\n";
        return false;
    }
    return true;
}

void ForgetStoredTables() {
    knownTables.clear();
}
