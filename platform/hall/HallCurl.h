// libcurl, loaded the first time the hall's client needs it rather than
// linked: a run without a hall maps none of it. The library and the thirty
// it brings with it (TLS, Kerberos, LDAP, ...) weigh some 5.5 MB of memory
// and their loading a few milliseconds of every start.
//
// Only the hall client's own thread calls these.
#pragma once

#include <curl/curl.h>

#include <shared_mutex>
#include <string>

namespace hall {

// The calls the client makes, under libcurl's own names without "curl_".
struct Curl {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    char* (*easy_escape)(CURL*, const char*, int);
    void (*easy_cleanup)(CURL*);
    void (*free)(void*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);
};

// The library, loaded and started (curl_global_init) at the first call;
// nullptr when it cannot be, `why` then saying why (every call says it).
// One use of the library: loaded and started at the first, held for as long
// as the use lasts. `get()` is null when it cannot be had, with `why` said.
class CurlUse {
  public:
    explicit CurlUse(std::string& why);
    const Curl* get() const { return library; }

  private:
    std::shared_lock<std::shared_mutex> hold;
    const Curl* library = nullptr;
};

// The game's end: CloseCurlUses waits for the uses under way (a start of the
// library, a request, which stops at its next look once told to) and lets
// none begin after it, so the run never ends with the library at work;
// OpenCurlUses lets a hall started again use it.
void OpenCurlUses();
void CloseCurlUses();

} // namespace hall
