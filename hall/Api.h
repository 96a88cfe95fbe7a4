// What the hall answers, request by request, apart from the HTTP server that
// carries it: the routes, their parameters, the upload's verification and
// storing, the table as a page, the figures. Every refusal is a 4xx with a
// reason in one sentence, and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hall {

struct Asked {
    std::string method;                                      // "GET", "POST", ...
    std::string path;                                        // decoded, without the query
    std::vector<std::pair<std::string, std::string>> params; // the query's, decoded, in order
    std::string contentType;
    std::string body;
    std::string address; // the client's
};

struct Reply {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HallOptions {
    size_t maxUpload = 1 << 20;
    // Two hours of play at a frame every 13 ms.
    uint32_t maxFrames = 2 * 3600 * 1000 / 13;
    int uploadsPerMinute = 30; // from one address; 0: no limit
    std::string webDir;        // served at /play/ when not empty
};
extern HallOptions hallOptions;

// The route a request is counted under in the figures ("/api/v1/games/{id}").
std::string RouteOf(const std::string& path);
// Whether a request's body is to be read: only an upload's is.
bool WantsBody(const std::string& method, const std::string& path);
// An upload from `address`, before its body is read: false, with the 429
// to send, once the address has sent its uploads for the minute.
bool AdmitUpload(const std::string& address, Reply& reply);
Reply Answer(const Asked& asked);

// SHA-256 of the bytes, in lower-case hexadecimal.
std::string Sha256(const std::string& bytes);

} // namespace hall
