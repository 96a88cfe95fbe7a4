// The browser build's side of a hall of fame. The page sends the games
// itself, with its own fetch, to the hall that served it (web/hall.js tells
// from the page's address); here a game played out is kept in the outbox in
// the player's files (IndexedDB), as the window's client keeps it, and the
// page is told. The page fetches the world's table too, and keeps it where
// and as the window's client keeps it, so it is read here as there.
#include "platform/hall/HallClient.h"
#include "platform/hall/HallFiles.h"

#include <emscripten.h>

#include <chrono>
#include <cstdio>

// clang-format off
EM_JS(int, zv_js_hall_start, (const char* name), {
    return Module.zv.hall.start(UTF8ToString(name)) ? 1 : 0;
});
EM_JS(void, zv_js_hall_game_kept, (), { Module.zv.hall.gameKept(); });
EM_JS(int, zv_js_hall_is, (), { return Module.zv.hall.isHall() ? 1 : 0; });
// The hall's address (the page's origin) and its name (host and port).
EM_JS(int, zv_js_hall_where, (int host, char* out, int size), {
    const bytes = new TextEncoder().encode(host ? location.host : location.origin);
    if (bytes.length >= size) return 0;
    HEAPU8.set(bytes, out);
    HEAPU8[out + bytes.length] = 0;
    return 1;
});
// clang-format on

namespace hall {

namespace {
bool on = false;
unsigned gamesKept = 0;
std::string hallUrl, hallShown;

std::string Where(int host) {
    char where[512];
    return zv_js_hall_where(host, where, int(sizeof where)) ? where : "";
}
} // namespace

std::string CheckUrl(const std::string&) {
    return "the page sends its games to the hall that served it, and to no other";
}

std::string HallName(const std::string&) {
    return "";
}

void StartHall(const std::string&, const std::string& name) {
    on = zv_js_hall_start(name.c_str()) != 0;
    if (on) {
        hallUrl = Where(0);
        hallShown = Where(1);
    }
}

// H on the title is a key only in a page the hall served (its server
// answered as the hall does, or has not answered yet).
bool HallOn() {
    return on && zv_js_hall_is() != 0;
}

void SendGame(const std::vector<uint8_t>& replay) {
    if (!on || replay.empty()) return;
    const std::string folder = OutboxFolder();
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Named as the window's client names them: oldest first by name.
    char name[96];
    std::snprintf(name, sizeof name, "%015lld-%d-%u.zvr", (long long)since, 0, ++gamesKept);
    std::string why;
    if (folder.empty() || !WriteWhole(folder + "/" + name, replay.data(), replay.size(), why)) {
        std::fprintf(stderr, "zorvane: the game cannot be kept in the outbox %s: %s\n",
                     folder.c_str(), folder.empty() ? "HOME is not set" : why.c_str());
        return;
    }
    zv_js_hall_game_kept();
}

// What the page fetched last; a fresh one is asked for after each game sent.
Table WorldTable() {
    Table table;
    if (!on) return table;
    std::vector<int64_t> ids;
    ReadTable(TableFile(), hallUrl, table, ids);
    table.hallName = hallShown;
    return table;
}

void FinishHall(uint32_t) {}

} // namespace hall
