#include "platform/hall/HallRequest.h"

#include "platform/EscapedText.h"
#include "platform/hall/HallCurl.h"

#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace hall {

namespace {

using json = nlohmann::json;

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

size_t TakeBody(char* data, size_t size, size_t count, void* into) {
    auto* body = static_cast<std::string*>(into);
    // An answer is a few kilobytes; a hall that talks on and on is cut off.
    if (body->size() > (1u << 20)) return 0;
    body->append(data, size * count);
    return size * count;
}

size_t TakeHeader(char* data, size_t size, size_t count, void* into) {
    auto* answer = static_cast<Answer*>(into);
    const std::string line(data, size * count);
    if (Lower(line.substr(0, 12)) == "retry-after:") {
        const long seconds = std::strtol(line.c_str() + 12, nullptr, 10);
        if (seconds >= 0) answer->retryAfter = seconds;
    }
    return size * count;
}

} // namespace

// One request: a GET, or a POST of `body` as application/octet-stream.
Answer Request(const std::string& url, const std::string* body, std::atomic<bool>& stop) {
    Answer answer;
    const CurlUse use(answer.error);
    const Curl* const library = use.get();
    if (!library) return answer;
    const Curl& lib = *library;
    CURL* curl = lib.easy_init();
    if (!curl) {
        answer.error = "the HTTP library could not start";
        return answer;
    }
    char error[CURL_ERROR_SIZE] = "";
    lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only the web's two schemes, here and in anything the hall points to.
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    lib.easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    lib.easy_setopt(curl, CURLOPT_USERAGENT, "zorvane");
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, TakeBody);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, TakeHeader);
    lib.easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    curl_slist* headers = nullptr;
    if (body) {
        headers = lib.slist_append(headers, "Content-Type: application/octet-stream");
        headers = lib.slist_append(headers, "Expect:");
        lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        lib.easy_setopt(curl, CURLOPT_POST, 1L);
        lib.easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
    }
    // The multi interface, so that the end of the run can cut a request off
    // at once rather than at the library's next progress report.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    CURLM* multi = lib.multi_init();
    if (multi && lib.multi_add_handle(multi, curl) == CURLM_OK) {
        int running = 1;
        while (running && !stop) {
            if (lib.multi_perform(multi, &running) != CURLM_OK) break;
            if (running) lib.multi_poll(multi, nullptr, 0, 50, nullptr);
        }
        int left = 0;
        while (CURLMsg* m = lib.multi_info_read(multi, &left))
            if (m->msg == CURLMSG_DONE) result = m->data.result;
        lib.multi_remove_handle(multi, curl);
    }
    if (multi) lib.multi_cleanup(multi);
    if (result == CURLE_OK) {
        lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.status = 0;
        answer.error = stop ? "the run ended first" : *error ? error : lib.easy_strerror(result);
    }
    lib.slist_free_all(headers);
    lib.easy_cleanup(curl);
    return answer;
}

// The hall's own words on a refusal: its "error", else the status alone.
std::string Why(const Answer& answer) {
    if (answer.status == 0) return answer.error;
    const json j = json::parse(answer.body, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_string())
        return std::to_string(answer.status) + ": " + j["error"].get<std::string>();
    return "status " + std::to_string(answer.status);
}

// The answer's body on one line, as the hall sent it.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return EscapedText(text);
}

} // namespace hall
