// The hall client's files: where they lie, and writing one so that a crash
// leaves either none or the whole of it.
#pragma once

#include "platform/hall/HallClient.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hall {

// $XDG_DATA_HOME/zorvane (~/.local/share/zorvane), "" when neither says.
std::string DataFolder();
// `bytes` into `path` (its folder made when missing) through a hidden
// temporary beside it: written, synced, renamed, the folder synced. False
// with why when it could not be.
bool WriteWhole(const std::string& path, const void* bytes, size_t size, std::string& why);
bool ReadWhole(const std::string& path, std::string& text);
// $XDG_DATA_HOME/zorvane/hall.json: the table last fetched and the player's
// games, kept between runs; "" when neither XDG_DATA_HOME nor HOME says.
std::string TableFile();
// One row of the hall's answer or of the kept table.
Score ScoreOf(const nlohmann::json& row);
// The table kept in `path` for the hall at `url` into `table` (its rows,
// the best rank, whether ever fetched) and the player's game ids into
// `ids`. False, leaving both as they were, when there is none, it cannot be
// read, or it is another hall's.
bool ReadTable(const std::string& path, const std::string& url, Table& table,
               std::vector<int64_t>& ids);
// The games (.zvr, not hidden) of an outbox folder, oldest first.
std::vector<std::string> GamesIn(const std::string& folder);
// Removes from an outbox folder the hidden temporaries of its games that a
// run which stopped mid-write left behind: only names this client gives
// them, a minute old at least, whose writer (the pid in the name) has
// ended. How many went.
int RemoveStaleParts(const std::string& folder);

} // namespace hall
