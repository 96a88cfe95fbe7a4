// Packing the generated files into the game's archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct NamedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every entry of a fresh "data.lib", in the order the game loads them (the
// pictures, the sounds, the music), then "hs.dat" with the starting table.
std::vector<NamedFile> ArchiveFiles();

// Builds the archive at `path` from `files` (in order) and replaces it in one
// step. When an archive already stands at `path` with an "hs.dat" entry of
// 180 bytes, those bytes replace the "hs.dat" of `files`, so a rebuild never
// loses the player's scores. Returns a line saying which table was written.
std::string BuildArchive(const std::string& path, std::vector<NamedFile> files);

} // namespace art
