/*
 * Gathers the generated pictures, sounds, music and starting high scores as named byte buffers and
 * writes them into one archive, carrying over the high-score table of the archive being replaced.
 * BuildArchive reads that table before it changes anything on disk and swaps it into the list
 * under the name "hs.dat". It then writes each entry to a scratch folder, from which LibFile adds
 * it to a new archive, and the rename comes last.
 */
#include "tools/assets/Pack.h"

#include "assets/LibFile.h"
#include "tools/assets/Art.h"
#include "tools/assets/Music.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace art {

namespace fs = std::filesystem;

constexpr int32_t kTableSize = 180;

std::vector<NamedFile> ArchiveFiles() {
    std::vector<NamedFile> files;
    for (const Picture& p : AllPictures())
        files.push_back({p.name, EncodeBmp(p.canvas)});
    for (const Sound& s : AllSounds())
        files.push_back({s.name, EncodeWav(s.samples)});
    files.push_back({"music.dat", music::EncodeScore(ComposeMusic())});
    files.push_back({"hs.dat", StartingHighScores()});
    return files;
}

// The stored high-score table of an existing archive, or nothing.
static std::vector<uint8_t> KeptTable(const std::string& path) {
    if (!fs::exists(path)) return {};
    LibFile lib;
    if (!lib.Openlib(path)) return {};
    int32_t n = lib.filenumber("hs.dat");
    if (n < 1 || lib.filesize(n) != kTableSize) return {};
    std::ifstream f(path, std::ios::binary);
    // seekg counts from 0, while filestart is taken as counting from 1.
    f.seekg(lib.filestart(n) - 1);
    std::vector<uint8_t> table(kTableSize);
    f.read(reinterpret_cast<char*>(table.data()), kTableSize);
    // A short read counts as no table, so a cut-off one is never carried over.
    if (!f) return {};
    return table;
}

std::string BuildArchive(const std::string& path, std::vector<NamedFile> files) {
    std::string said = "starting high-score table";
    std::vector<uint8_t> kept = KeptTable(path);
    if (!kept.empty())
        for (NamedFile& f : files)
            if (f.name == "hs.dat") {
                f.bytes = kept;
                said = "high-score table kept from the previous archive";
            }
    if (kept.empty() && fs::exists(path))
        std::fprintf(
            stderr,
            "zorvane-assets: %s has no readable 180-byte hs.dat; writing the starting table\n",
            path.c_str());

    // Build beside the target and rename over it, so a failed build leaves
    // the old archive (and its scores) alone.
    const std::string work = path + ".parts";
    const std::string temp = path + ".new";
    // Clears what a run that stopped halfway may have left, so the new archive starts from
    // nothing.
    fs::remove_all(work);
    fs::remove(temp);
    fs::create_directories(work);
    LibFile lib;
    lib.Openlib(temp);
    for (const NamedFile& f : files) {
        const std::string file = work + "/" + f.name;
        WriteFile(file, f.bytes);
        if (!lib.AddFile(file)) throw std::runtime_error("cannot add " + file);
    }
    fs::remove_all(work);
    fs::rename(temp, path);
    return said;
}

} // namespace art
