#include "platform/hall/HallFiles.h"

#include "platform/hall/HallClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace hall {

namespace fs = std::filesystem;

namespace {

// The pid in the name WriteWhole gives an outbox game's temporary:
// "." TIME "-" PID "-" COUNT ".zvr.part", TIME of 15 digits, as the client
// names its games; 0 for any other name.
long WriterOfPart(const std::string& name) {
    const std::string tail = ".zvr.part";
    if (name.size() <= tail.size() || name[0] != '.' || !name.ends_with(tail)) return 0;
    const std::string stem = name.substr(1, name.size() - 1 - tail.size());
    size_t at = 0;
    auto digits = [&] {
        const size_t from = at;
        while (at < stem.size() && stem[at] >= '0' && stem[at] <= '9')
            ++at;
        return at - from;
    };
    auto dash = [&] { return at < stem.size() && stem[at++] == '-'; };
    if (digits() != 15 || !dash()) return 0;
    const size_t pidAt = at, pidDigits = digits();
    if (pidDigits == 0 || pidDigits > 9 || !dash() || digits() == 0 || at != stem.size()) return 0;
    return std::stol(stem.substr(pidAt, pidDigits));
}

constexpr auto StalePartAge = std::chrono::minutes(1);

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::string TableFile() {
    const std::string data = DataFolder();
    return data.empty() ? "" : data + "/hall.json";
}

Score ScoreOf(const nlohmann::json& row) {
    Score s;
    s.rank = row.value("rank", 0);
    s.id = row.value("id", int64_t(0));
    s.name = row.value("name", std::string());
    s.score = row.value("score", 0);
    s.stage = row.value("stage", 0);
    return s;
}

bool ReadTable(const std::string& path, const std::string& url, Table& table,
               std::vector<int64_t>& ids) {
    using json = nlohmann::json;
    std::string text;
    if (path.empty() || !ReadWhole(path, text)) return false;
    const json j = json::parse(text, nullptr, false);
    // Another hall's table is not this one's.
    if (!j.is_object() || !j.contains("hall") || j["hall"] != url) return false;
    // A field of the wrong kind (a file edited by hand) leaves the whole as it was.
    try {
        Table read;
        std::vector<int64_t> readIds;
        if (j.contains("scores") && j["scores"].is_array())
            for (const json& row : j["scores"])
                if (row.is_object()) read.scores.push_back(ScoreOf(row));
        read.bestRank = j.value("bestRank", 0);
        read.fetched = j.value("fetched", false);
        if (j.contains("ids") && j["ids"].is_array())
            for (const json& id : j["ids"])
                if (id.is_number_integer()) readIds.push_back(id.get<int64_t>());
        table.scores = std::move(read.scores);
        table.bestRank = read.bestRank;
        table.fetched = read.fetched;
        ids.insert(ids.end(), readIds.begin(), readIds.end());
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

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

int RemoveStaleParts(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    if (folder.empty()) return 0;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const long writer = WriterOfPart(entry.path().filename().string());
        if (writer <= 0 || entry.symlink_status(ec).type() != fs::file_type::regular) continue;
        // Not one being written now: a minute old, and no process of its
        // writer's pid left (a pid taken again keeps it until a later start).
        const auto written = entry.last_write_time(ec);
        if (ec || now - written < StalePartAge) continue;
        if (::kill(pid_t(writer), 0) == 0 || errno == EPERM) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

} // namespace hall
