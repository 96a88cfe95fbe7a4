#include "hud/ScoreStore.h"

#include "assets/LibFile.h"
#include "hud/ModHighScore.h"
#include "platform/PlatformError.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The private copy of a damaged table, alive for the rest of the run.
int salvageFd = -1;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder for the files an archive is built from; "" when none can be made.
std::string MakeWorkFolder(const fs::path& parent) {
    std::string name = (parent / ".zorvane-XXXXXX").string();
    if (!::mkdtemp(name.data())) return "";
    return name;
}

// Writes an archive at `path` whose single entry is "hs.dat" holding `table`.
bool BuildTableArchive(const std::string& path, const std::string& work,
                       const std::vector<uint8_t>& table) {
    const std::string entry = work + "/hs.dat";
    if (!WriteFile(entry, table)) return false;
    LibFile lib;
    return lib.Openlib(path) && lib.entries() == 0 && lib.AddFile(entry);
}

// What is wrong with a per-user archive ("" when nothing is), and the table
// bytes that could be read from it (cleared beyond them).
struct Inspection {
    std::string damage;
    std::vector<uint8_t> table = std::vector<uint8_t>(HighScoreTableSize, 0);
};

Inspection Inspect(const std::string& path) {
    Inspection result;
    LibFile lib;
    if (fs::is_directory(path)) {
        result.damage = "it is a folder";
        return result;
    }
    if (!lib.Openlib(path)) {
        result.damage = "not an archive";
        return result;
    }
    const int32_t n = lib.filenumber("hs.dat");
    if (n < 1) {
        result.damage = "no \"hs.dat\" entry";
        return result;
    }
    const int32_t start = lib.filestart(n);
    const int32_t size = std::clamp(lib.filesize(n), 0, HighScoreTableSize);
    std::error_code error;
    const auto length = static_cast<int64_t>(fs::file_size(path, error));
    if (error || start < 1) {
        result.damage = "\"hs.dat\" cannot be read";
        return result;
    }
    const int64_t available = std::clamp<int64_t>(length - (start - 1), 0, size);
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        if (std::fseek(f, start - 1, SEEK_SET) == 0)
            (void)std::fread(result.table.data(), 1, size_t(available), f);
        std::fclose(f);
    }
    if (lib.filesize(n) < HighScoreTableSize || available < HighScoreTableSize)
        result.damage = "\"hs.dat\" holds only " + std::to_string(available) + " of its " +
                        std::to_string(HighScoreTableSize) + " bytes";
    return result;
}

// The table of a damaged archive, kept in memory for this run: the game reads
// and saves it like any archive, and the player's file stays as it was.
std::string SalvageCopy(const std::vector<uint8_t>& table) {
    if (salvageFd >= 0) ::close(salvageFd);
    salvageFd = -1;
    const std::string work = MakeWorkFolder(fs::temp_directory_path());
    if (work.empty()) return "/nonexistent/zorvane/scores.lib"; // opens as empty: a cleared table
    const std::string built = work + "/scores.lib";
    std::vector<uint8_t> bytes;
    try {
        if (BuildTableArchive(built, work, table)) bytes = ReadFile(built);
    } catch (const PlatformError&) {
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    const int fd = ::memfd_create("zorvane-scores", MFD_CLOEXEC);
    if (fd < 0 || bytes.empty() ||
        ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        if (fd >= 0) ::close(fd);
        return work + "/scores.lib"; // gone: a cleared table
    }
    salvageFd = fd;
    return "/proc/self/fd/" + std::to_string(fd);
}

// Makes the per-user archive from the installed table; an error text on failure.
std::string CreateFromInstalled(const std::string& installed, const std::string& perUser) {
    LibFile source;
    if (!source.Openlib(installed)) return installed + " is not a valid archive";
    const int32_t n = source.filenumber("hs.dat");
    if (n < 1 || source.filesize(n) < HighScoreTableSize)
        return installed + " holds no complete \"hs.dat\"";
    const fs::path folder = fs::path(perUser).parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return "cannot make " + folder.string() + ": " + error.message();
    const std::string work = MakeWorkFolder(folder);
    if (work.empty()) return "cannot write in " + folder.string() + ": " + std::strerror(errno);
    std::string why;
    try {
        // Built under a temporary name and renamed, so no half-written archive is ever seen.
        source.ExtractFile("hs.dat", work + "/hs.dat");
        const std::string built = work + "/scores.lib";
        if (!BuildTableArchive(built, work, ReadFile(work + "/hs.dat")))
            why = "cannot write " + built;
        else if (std::rename(built.c_str(), perUser.c_str()) != 0)
            why = "cannot rename into place: " + std::string(std::strerror(errno));
    } catch (const PlatformError& e) {
        why = e.description;
    }
    fs::remove_all(work, error);
    return why;
}

} // namespace

bool ArchiveWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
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
    // A build folder, or a missing archive: the game's own rule, unchanged.
    std::error_code error;
    if (!fs::exists(installed, error) || ArchiveWritable(installed)) return "";
    if (perUser.empty()) {
        std::cerr << "zorvane: no home folder to keep the high scores in; new scores will not "
                     "be saved\n";
        return "";
    }
    if (!fs::exists(fs::symlink_status(perUser, error))) {
        const std::string why = CreateFromInstalled(installed, perUser);
        if (!why.empty()) {
            std::cerr << "zorvane: the high scores cannot be kept in " << perUser << " (" << why
                      << "); new scores will not be saved\n";
            return "";
        }
        return perUser;
    }
    const Inspection found = Inspect(perUser);
    if (found.damage.empty()) return perUser;
    std::cerr << "zorvane: the high-score archive " << perUser << " is damaged (" << found.damage
              << "); playing on with the scores that could be read, and the file is left as it "
                 "is (new scores are not saved)\n";
    return SalvageCopy(found.table);
}

void ChooseScoreArchive() {
    highScoreArchive = ScoreArchiveFor(LibraryPath(), PerUserScoreArchive());
}
