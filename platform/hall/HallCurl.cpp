#include "platform/hall/HallCurl.h"

#include <dlfcn.h>

#include <mutex>

namespace hall {

namespace {

// The name Debian's libcurl4 gives the library it installs.
constexpr const char* LibraryName = "libcurl.so.4";

struct Loaded {
    Curl curl{};
    bool ready = false;
    std::string why;
};

template <typename Call> bool Find(void* library, const char* name, Call& call, std::string& why) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (!call && why.empty()) why = std::string(LibraryName) + " has no " + name;
    return call != nullptr;
}

Loaded Load() {
    Loaded l;
    // Kept for the rest of the run: a request may be under way to its end.
    void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        l.why = error ? error : std::string(LibraryName) + " cannot be loaded";
        return l;
    }
    Curl& c = l.curl;
    CURLcode (*global_init)(long) = nullptr;
    bool all = Find(library, "curl_global_init", global_init, l.why);
    all = Find(library, "curl_easy_init", c.easy_init, l.why) && all;
    all = Find(library, "curl_easy_setopt", c.easy_setopt, l.why) && all;
    all = Find(library, "curl_easy_getinfo", c.easy_getinfo, l.why) && all;
    all = Find(library, "curl_easy_strerror", c.easy_strerror, l.why) && all;
    all = Find(library, "curl_easy_escape", c.easy_escape, l.why) && all;
    all = Find(library, "curl_easy_cleanup", c.easy_cleanup, l.why) && all;
    all = Find(library, "curl_free", c.free, l.why) && all;
    all = Find(library, "curl_slist_append", c.slist_append, l.why) && all;
    all = Find(library, "curl_slist_free_all", c.slist_free_all, l.why) && all;
    all = Find(library, "curl_multi_init", c.multi_init, l.why) && all;
    all = Find(library, "curl_multi_add_handle", c.multi_add_handle, l.why) && all;
    all = Find(library, "curl_multi_remove_handle", c.multi_remove_handle, l.why) && all;
    all = Find(library, "curl_multi_perform", c.multi_perform, l.why) && all;
    all = Find(library, "curl_multi_poll", c.multi_poll, l.why) && all;
    all = Find(library, "curl_multi_info_read", c.multi_info_read, l.why) && all;
    all = Find(library, "curl_multi_cleanup", c.multi_cleanup, l.why) && all;
    if (!all) return l;
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        l.why = std::string(LibraryName) + " could not start";
        return l;
    }
    l.ready = true;
    return l;
}

} // namespace

// The library is loaded and started once, by whichever client thread asks
// first, under `loading`. A run must not end while that is under way: the
// library's and its TLS library's own ends run at exit, and would pull their
// state out from under a start still going on the client's thread. So the
// game's end waits for a load under way and lets no new one begin.
namespace {
std::mutex loading;
bool closed = false; // guarded by loading
bool tried = false;  // guarded by loading
Loaded loaded;       // written once under loading, before `tried`
} // namespace

const Curl* CurlLibrary(std::string& why) {
    std::lock_guard<std::mutex> hold(loading);
    if (!tried) {
        if (closed) {
            why = "the game is ending";
            return nullptr;
        }
        loaded = Load();
        tried = true;
    }
    if (!loaded.ready) {
        why = loaded.why;
        return nullptr;
    }
    return &loaded.curl;
}

void OpenCurlLoading() {
    std::lock_guard<std::mutex> hold(loading);
    closed = false;
}

void CloseCurlLoading() {
    std::lock_guard<std::mutex> hold(loading);
    closed = true;
}

} // namespace hall
