// The hall client's files: where they lie, and writing one so that a crash
// leaves either none or the whole of it.
#pragma once

#include <cstddef>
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
// The games (.zvr, not hidden) of an outbox folder, oldest first.
std::vector<std::string> GamesIn(const std::string& folder);

} // namespace hall
