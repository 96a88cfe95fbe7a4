// The hall's fuzz targets share this: the engine loaded from the data.lib
// beside the fuzzer, replays played in this process (so the fuzzer sees
// inside the play), a store in memory holding a few games of the corpus.
#pragma once

#include "hall/Api.h"
#include "hall/Store.h"
#include "hall/Workers.h"
#include "platform/host/host.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

inline void StartFuzzHall() {
    std::string why;
    // Short games only: a fuzzed record may play on to its last read.
    hall::hallOptions.maxFrames = 3000;
    if (!hall::StartWorkers(0, host::ExecutableFolder() + "/data.lib", 1, why) ||
        !hall::OpenStore("sqlite::memory:", why)) {
        std::fprintf(stderr, "fuzz: cannot start the hall: %s\n", why.c_str());
        std::abort();
    }
    // The corpus's games, kept as they are: this build's data.lib is drawn
    // by a generator built with another compiler, so no recorded game
    // verifies against it, but the routes that read games need some.
    int n = 0;
    for (const char* name : {"esc-in-taunt", "closed-in-play"}) {
        std::ifstream in(std::string(ZORVANE_SOURCE_DIR "/tests/replays/") + name + ".zvr",
                         std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        hall::Game game;
        game.hash = hall::Sha256(bytes);
        game.name = name;
        game.score = 10 * ++n;
        game.stage = 1;
        game.frames = 600;
        game.ending = "closed";
        game.gameVersion = "0";
        game.date = 1700000000;
        hall::AddGame(game, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

// Every answer is a status the API gives, with a body that says something.
inline void CheckReply(const hall::Reply& r) {
    static const int statuses[] = {200, 201, 301, 400, 404, 405, 413, 415, 422, 429, 503};
    bool known = false;
    for (int s : statuses)
        known = known || s == r.status;
    if (!known || r.body.empty()) std::abort();
}
