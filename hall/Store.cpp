// The store that is open, SQLite or PostgreSQL, chosen by its URL.
#include "hall/Store.h"

#include "hall/Migrations.h"
#include "hall/StoreBackends.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace hall {

namespace {

enum class Kind { None, Sqlite, Postgres };
Kind kind = Kind::None;

[[noreturn]] void NoStore() {
    throw StoreError("no store is open");
}

// The folders above `path`, made as needed; "" or why not.
std::string MakeFoldersFor(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make " + part + ": " + std::strerror(errno);
    }
    return "";
}

} // namespace

std::string DefaultStoreUrl() {
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::string(home) + "/.local/share";
    else
        data = ".";
    return "sqlite:" + data + "/zorvane/hall.sqlite";
}

std::string ShownUrl(const std::string& url) {
    std::string shown = url;
    // postgresql://user:PASSWORD@host/...
    if (auto scheme = shown.find("://"); scheme != std::string::npos) {
        const size_t at = shown.find('@', scheme + 3);
        const size_t colon = shown.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            shown.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=PASSWORD&... and "password=PASSWORD" in a key=value string
    for (size_t at = shown.find("password="); at != std::string::npos;
         at = shown.find("password=", at + 1)) {
        const size_t from = at + 9;
        const size_t to = shown.find_first_of("& ", from);
        shown.replace(from, (to == std::string::npos ? shown.size() : to) - from, "***");
    }
    return shown;
}

bool OpenStore(const std::string& url, std::string& why) {
    CloseStore();
    if (url.rfind("sqlite:", 0) == 0) {
        const std::string path = url.substr(7);
        if (path.empty()) {
            why = "sqlite: needs the path of its file (sqlite:PATH)";
            return false;
        }
        if (path != ":memory:") {
            why = MakeFoldersFor(path);
            if (!why.empty()) return false;
        }
        if (!sqlite::Open(path, why)) {
            why = path + ": " + why;
            return false;
        }
        kind = Kind::Sqlite;
        return true;
    }
    if (url.rfind("postgresql:", 0) == 0 || url.rfind("postgres:", 0) == 0) {
        if (!postgres::Open(url, why)) return false;
        kind = Kind::Postgres;
        return true;
    }
    why = "'" + ShownUrl(url) + "' is neither sqlite:PATH nor postgresql://...";
    return false;
}

void CloseStore() {
    if (kind == Kind::Sqlite) sqlite::Close();
    if (kind == Kind::Postgres) postgres::Close();
    kind = Kind::None;
}

int LatestSchemaVersion() {
    return LatestMigration;
}

// Each call goes to the store that is open.
#define HALL_STORE_CALL(call)                                                                      \
    switch (kind) {                                                                                \
    case Kind::Sqlite:                                                                             \
        return sqlite::call;                                                                       \
    case Kind::Postgres:                                                                           \
        return postgres::call;                                                                     \
    default:                                                                                       \
        NoStore();                                                                                 \
    }

int StoreSchemaVersion() {
    HALL_STORE_CALL(SchemaVersion());
}
bool FindGameByHash(const std::string& hash, Game& game) {
    HALL_STORE_CALL(FindGameByHash(hash, game));
}
bool AddGame(Game& game, const std::vector<uint8_t>& replay) {
    HALL_STORE_CALL(AddGame(game, replay));
}
bool FindGame(int64_t id, Game& game) {
    HALL_STORE_CALL(FindGame(id, game));
}
std::vector<Game> BestGames(int64_t limit, int64_t offset) {
    HALL_STORE_CALL(BestGames(limit, offset));
}
int64_t GamesStored() {
    HALL_STORE_CALL(GamesStored());
}
bool ReplayOf(int64_t id, std::vector<uint8_t>& bytes) {
    HALL_STORE_CALL(ReplayOf(id, bytes));
}
bool RemoveGame(int64_t id) {
    HALL_STORE_CALL(RemoveGame(id));
}

#undef HALL_STORE_CALL

} // namespace hall
