// One request to a hall: libcurl's multi interface, so that the end of the
// run can cut it off at once.
#pragma once

#include <atomic>
#include <string>

namespace hall {

struct Answer {
    long status = 0;      // 0: no answer (the error says why)
    std::string body;     // the answer's body
    std::string error;    // why there was no answer
    long retryAfter = -1; // seconds, from Retry-After
};

// A GET of `url`, or, with a body, a POST of it as application/octet-stream.
// Only http:// and https://, here and wherever the hall points; no
// redirects followed. Ends early, without an answer, once `stop` is set.
Answer Request(const std::string& url, const std::string* body, std::atomic<bool>& stop);
// The hall's own words on a refusal ("422: ..."), else the status or the
// reason there was no answer.
std::string Why(const Answer& answer);
// A text on one line, control characters escaped.
std::string OneLine(std::string text);

} // namespace hall
