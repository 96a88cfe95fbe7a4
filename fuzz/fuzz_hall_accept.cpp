// Arbitrary bytes as an uploaded replay, through the whole of what the hall
// does with one: the checks before any play, the play itself, the game kept
// in the store and the answer. The bytes' length and checksum, and the
// pictures' checksum they name, are made good first, so that what follows is
// read and played too. Every upload is answered 200, 201 or 422 with a
// reason, and a game taken is there to be read back, byte for byte.
#include "FuzzHall.h"

#include "platform/host/replay_format.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartFuzzHall();
    hall::hallOptions.uploadsPerMinute = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 14) {
        for (int i = 0; i < 4; ++i)
            bytes[6 + size_t(i)] = uint8_t(bytes.size() >> (8 * i));
        // The pictures' checksum sits after the game's version.
        const size_t checksumAt = 11 + size_t(bytes[10]);
        const uint64_t checksum = hall::WorkersAssetsChecksum();
        if (checksumAt + 8 <= bytes.size() - 4)
            for (int i = 0; i < 8; ++i)
                bytes[checksumAt + size_t(i)] = uint8_t(checksum >> (8 * i));
        const uint32_t crc = replay::Crc32(bytes.data(), bytes.size() - 4);
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
    }
    const std::string body(bytes.begin(), bytes.end());
    const hall::Reply r = hall::Answer(
        {"POST", "/api/v1/games", {{"name", "fuzz"}}, "application/octet-stream", body, "fuzz"});
    if (r.status != 200 && r.status != 201 && r.status != 422) std::abort();
    const auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (!j.is_object()) std::abort();
    if (r.status == 422) {
        const std::string why = j.value("error", "");
        if (why.empty() || why.back() != '.') std::abort();
        return 0;
    }
    const int64_t id = j.value("id", int64_t(0));
    std::vector<uint8_t> kept;
    if (!hall::ReplayOf(id, kept) || kept != bytes) std::abort();
    return 0;
}
