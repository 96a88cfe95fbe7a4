// The high-score table the web page keeps for the player (in IndexedDB,
// web/pre.js): a damaged one would stop the game at start-up, so it is
// reported and removed before the game looks.
#include "platform/host/host.h"
#include "platform/host/web/web.h"

#include "assets/LibFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace web_host {

namespace {

// A damaged table in the browser's storage would stop the game at start-up,
// so it is reported and removed before the game looks: the game then starts
// the player's table afresh from the one it came with.
constexpr int64_t ArchiveHeaderSize = 13, DirectoryEntrySize = 20, TableSize = 180;

// Where the game keeps a player's own table: $HOME/.local/share/zorvane/scores.lib
// (web/pre.js keeps $HOME/.local/share in IndexedDB).
std::string StoredTablePath() {
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/home/web_user") +
           "/.local/share/zorvane/scores.lib";
}

// What is wrong with the stored table; "" when it is sound or there is none.
std::string StoredTableDamage(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    LibFile lib;
    if (!lib.Openlib(path)) return "it is not an archive";
    const int32_t n = lib.filenumber("hs.dat");
    if (n < 1) return "it has no \"hs.dat\" entry";
    const int64_t start = int64_t(lib.filestart(n)) - 1, size = lib.filesize(n);
    if (start < ArchiveHeaderSize + DirectoryEntrySize * lib.entries() || size < TableSize ||
        start + size > int64_t(st.st_size))
        return "its \"hs.dat\" entry does not lie whole inside it";
    return "";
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
    if (::unlink(path.c_str()) != 0)
        std::fprintf(stderr, "zorvane: %s cannot be removed: %s\n", path.c_str(),
                     std::strerror(errno));
}

} // namespace web_host
