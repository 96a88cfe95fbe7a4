// The two stores behind Store.h, one namespace each, the same calls in both;
// Store.cpp calls the one that is open.
#pragma once

#include "hall/Store.h"

namespace hall::sqlite {
bool Open(const std::string& path, std::string& why);
void Close();
int SchemaVersion();
bool FindGameByHash(const std::string& hash, Game& game);
bool AddGame(Game& game, const std::vector<uint8_t>& replay);
bool FindGame(int64_t id, Game& game);
std::vector<Game> BestGames(int64_t limit, int64_t offset);
int64_t GamesStored();
bool ReplayOf(int64_t id, std::vector<uint8_t>& bytes);
bool RemoveGame(int64_t id);
} // namespace hall::sqlite

namespace hall::postgres {
bool Open(const std::string& url, std::string& why);
void Close();
int SchemaVersion();
bool FindGameByHash(const std::string& hash, Game& game);
bool AddGame(Game& game, const std::vector<uint8_t>& replay);
bool FindGame(int64_t id, Game& game);
std::vector<Game> BestGames(int64_t limit, int64_t offset);
int64_t GamesStored();
bool ReplayOf(int64_t id, std::vector<uint8_t>& bytes);
bool RemoveGame(int64_t id);
} // namespace hall::postgres
