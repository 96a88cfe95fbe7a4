// Arbitrary requests through the hall's routes: lines of the method, the
// path, the query (k=v&k=v), the client's address and the content type,
// then the body. Every request is answered with a status the API gives and
// a reason; a store in memory is read and written as the routes do.
#include "FuzzHall.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartFuzzHall();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string fields[5];
    size_t at = 0;
    for (std::string& f : fields) {
        const size_t end = text.find('\n', at);
        f = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    hall::Asked asked{fields[0], fields[1], {}, fields[4], text.substr(at), fields[3]};
    for (size_t from = 0; from < fields[2].size();) {
        const size_t amp = std::min(fields[2].find('&', from), fields[2].size());
        const std::string pair = fields[2].substr(from, amp - from);
        const size_t eq = pair.find('=');
        asked.params.emplace_back(pair.substr(0, eq),
                                  eq == std::string::npos ? "" : pair.substr(eq + 1));
        from = amp + 1;
    }
    // An upload goes in only past the per-address limit's check, as the server lets it.
    hall::Reply reply;
    if (hall::WantsBody(asked.method, asked.path) && !hall::AdmitUpload(asked.address, reply)) {
        CheckReply(reply);
        return 0;
    }
    CheckReply(hall::Answer(asked));
    (void)hall::RouteOf(asked.path);
    return 0;
}
