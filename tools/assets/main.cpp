// zorvane-assets: draws every picture, synthesises every sound and packs
// them with the starting high-score table into the game's archive.
//
//   zorvane-assets DATA.LIB          build (or rebuild, keeping hs.dat)
//   zorvane-assets --sheet FILE      contact sheet of every picture (.png or .bmp)
//   zorvane-assets --icon SIZE FILE  the player's ship as a square PNG icon
//   zorvane-assets --fairness        how often a hit shows daylight, pair by pair
//   zorvane-assets --sounds          length, levels and loop seam of every sound
//                                    and every piece of music
//   zorvane-assets --render-music DIR  each piece of music as DIR/NAME.wav
#include "tools/assets/Art.h"
#include "tools/assets/Fairness.h"
#include "tools/assets/Loudness.h"
#include "tools/assets/Music.h"
#include "tools/assets/Pack.h"
#include "tools/assets/Sheet.h"

#include <cstdio>
#include <exception>
#include <string>

static bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

static int Usage() {
    std::fprintf(stderr, "usage: zorvane-assets DATA.LIB\n"
                         "       zorvane-assets --sheet FILE.png|FILE.bmp\n"
                         "       zorvane-assets --icon SIZE FILE.png\n"
                         "       zorvane-assets --fairness\n"
                         "       zorvane-assets --sounds\n"
                         "       zorvane-assets --render-music DIR\n");
    return 2;
}

int main(int argc, char** argv) {
    try {
        std::string a1 = argc > 1 ? argv[1] : "";
        if (a1 == "--sheet" && argc == 3) {
            art::Canvas sheet = art::ContactSheet(art::AllPictures());
            std::string out = argv[2];
            art::WriteFile(out,
                           EndsWith(out, ".bmp") ? art::EncodeBmp(sheet) : art::EncodePng(sheet));
            return 0;
        }
        if (a1 == "--fairness" && argc == 2) {
            std::fputs(art::FairnessTable(art::Fairness(art::MasksOf(art::AllPictures()))).c_str(),
                       stdout);
            return 0;
        }
        if (a1 == "--sounds" && argc == 2) {
            std::fputs(art::SoundTable(art::AllSounds()).c_str(), stdout);
            std::fputs(("\n" + art::MusicTable(art::ComposeMusic())).c_str(), stdout);
            return 0;
        }
        if (a1 == "--render-music" && argc == 3) {
            std::fputs(art::RenderMusic(argv[2]).c_str(), stdout);
            return 0;
        }
        if (a1 == "--icon" && argc == 4) {
            int size = std::atoi(argv[2]);
            if (size < 8 || size > 1024) return Usage();
            art::WriteFile(argv[3], art::EncodePng(size, size, art::PlayerIconRgba(size)));
            return 0;
        }
        if (argc != 2 || a1.empty() || a1[0] == '-') return Usage();
        std::string said = art::BuildArchive(a1, art::ArchiveFiles());
        std::printf("zorvane-assets: wrote %s (%s)\n", a1.c_str(), said.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane-assets: %s\n", e.what());
        return 1;
    }
}
