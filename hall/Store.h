// The hall's storage: the games that verified, with their replays, in SQLite
// (the default, one file) or PostgreSQL (shared by several servers), the
// same tables in both, brought up to this version by numbered migrations
// when the store opens. Every call is one transaction; a game that is added
// is on the disk, whole, before AddGame returns.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall {

// The store could not do what was asked (unreachable, full, damaged).
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Game {
    int64_t id = 0;
    std::string hash; // SHA-256 of the replay file, in hexadecimal
    std::string name;
    int32_t score = 0;
    int32_t stage = 0;
    uint32_t frames = 0;
    std::string ending; // "played out", "abandoned", "closed"
    std::string gameVersion;
    int64_t date = 0; // when the hall took it, seconds since 1970-01-01 UTC
    int64_t rank = 0; // 1 for the best; ties go to the game taken first
};

// "sqlite:$XDG_DATA_HOME/zorvane/hall.sqlite" (~/.local/share when unset).
std::string DefaultStoreUrl();
// The URL with any password in it hidden, for messages.
std::string ShownUrl(const std::string& url);

// Opens `url`: "sqlite:PATH" (its folder made when missing) or a libpq
// "postgresql://..." / "postgres://..." URL; runs the migrations this store
// lacks. False with why; a store made by a newer hall is refused.
bool OpenStore(const std::string& url, std::string& why);
void CloseStore();
// The migrations this version knows; the store's own after OpenStore.
int LatestSchemaVersion();
int StoreSchemaVersion();

// Every call below throws StoreError when the store fails.
bool FindGameByHash(const std::string& hash, Game& game);
// Adds the game with its replay; true when added, false when a game of the
// same hash was there already (then `game` is that one). Fills in id.
bool AddGame(Game& game, const std::vector<uint8_t>& replay);
bool FindGame(int64_t id, Game& game);
// Best first, from the `offset`-th; ranks filled in.
std::vector<Game> BestGames(int64_t limit, int64_t offset);
int64_t GamesStored();
bool ReplayOf(int64_t id, std::vector<uint8_t>& bytes);
bool RemoveGame(int64_t id);

} // namespace hall
