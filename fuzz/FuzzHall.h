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
    // Two games of the corpus, taken as any upload is: every build draws the
    // same data.lib, so they verify here too.
    for (const char* name : {"esc-in-taunt", "closed-in-play"}) {
        std::ifstream in(std::string(ZORVANE_SOURCE_DIR "/tests/replays/") + name + ".zvr",
                         std::ios::binary);
        const hall::Asked upload{"POST",
                                 "/api/v1/games",
                                 {{"name", name}},
                                 "application/octet-stream",
                                 std::string(std::istreambuf_iterator<char>(in), {}),
                                 "seed"};
        const hall::Reply taken = hall::Answer(upload);
        if (taken.status != 201) {
            std::fprintf(stderr, "fuzz: the corpus replay %s is not taken: %s\n", name,
                         taken.body.c_str());
            std::abort();
        }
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
