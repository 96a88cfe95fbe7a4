#include "platform/hall/HallFiles.h"

#include "platform/hall/HallClient.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace hall {

namespace fs = std::filesystem;

namespace {

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::string DataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/zorvane";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/zorvane";
    return "";
}

// `bytes` into `path` so that a crash leaves either no file or the whole
// one: a hidden temporary beside it, written, synced, renamed, the folder synced.
bool WriteWhole(const std::string& path, const void* bytes, size_t size, std::string& why) {
    const fs::path target = path;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    const std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".part")).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) why = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(target.parent_path().string());
    return true;
}

bool ReadWhole(const std::string& path, std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    text.clear();
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string OutboxFolder() {
    const std::string data = DataFolder();
    return data.empty() ? "" : data + "/outbox";
}

std::vector<std::string> OutboxGames() {
    return GamesIn(OutboxFolder());
}

std::vector<std::string> GamesIn(const std::string& folder) {
    std::vector<std::string> games;
    std::error_code ec;
    if (folder.empty()) return games;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // A hidden file is one still being written (or left by a crash mid-write).
        if (name.empty() || name[0] == '.' || entry.path().extension() != ".zvr") continue;
        if (!entry.is_regular_file(ec)) continue;
        games.push_back(entry.path().string());
    }
    // The names begin with the time each game was kept, of a fixed width.
    std::sort(games.begin(), games.end());
    return games;
}

} // namespace hall
