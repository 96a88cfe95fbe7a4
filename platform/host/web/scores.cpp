// The high-score table the web page keeps for the player (in IndexedDB,
// web/pre.js): a damaged one is reported and removed before the game looks.
#include "platform/host/host.h"
#include "platform/host/web/web.h"

#include "hud/ScoreStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace web_host {

namespace {

// A damaged table in the browser's storage would be played from a copy in
// memory on every load and never saved again, so it is reported once and
// removed before the game looks: the game then starts the player's table
// afresh from the one it came with.

// Where the game keeps a player's own table (web/pre.js keeps the home
// folder in IndexedDB).
std::string StoredTablePath() {
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/home/web_user") +
           "/.local/share/zorvane/scores.lib";
}

// What is wrong with the stored table, as the game would judge it; "" when
// it is sound or there is none.
std::string StoredTableDamage(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "" : std::string("it cannot be read: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    return ScoreArchiveDamage(path);
}

} // namespace

void ReplaceDamagedTable() {
    const std::string path = StoredTablePath();
    const std::string damage = StoredTableDamage(path);
    if (damage.empty()) return;
    std::fprintf(stderr,
                 "zorvane: the stored high-score table %s is damaged (%s); it is replaced by "
                 "the table the game came with\n",
                 path.c_str(), damage.c_str());
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        std::fprintf(stderr, "zorvane: %s cannot be removed: %s\n", path.c_str(),
                     error.message().c_str());
}

} // namespace web_host
