// The browser build's side of a hall of fame. The page sends the games
// itself, with its own fetch, to the hall that served it (web/hall.js tells
// from the page's address); here a game played out is kept in the outbox in
// the player's files (IndexedDB), as the window's client keeps it, and the
// page is told. The world's table is not fetched in the page.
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
// clang-format on

namespace hall {

namespace {
bool on = false;
unsigned gamesKept = 0;
} // namespace

std::string CheckUrl(const std::string&) {
    return "the page sends its games to the hall that served it, and to no other";
}

std::string HallName(const std::string&) {
    return "";
}

void StartHall(const std::string&, const std::string& name) {
    on = zv_js_hall_start(name.c_str()) != 0;
}

// The page fetches no world table, so H on the title stays no key there.
bool HallOn() {
    return false;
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

Table WorldTable() {
    return {};
}

void FinishHall(uint32_t) {}

} // namespace hall
