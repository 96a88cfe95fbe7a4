#include "platform/hall/HallCurl.h"

#include <dlfcn.h>

#include <mutex>
#include <shared_mutex>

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
// first. A run must not end while the library is at work on the client's
// thread: its own and its TLS library's ends run at exit, and would pull
// their state out from under a start or a request still under way. So every
// use holds `inUse` shared, and the game's end takes it whole (waiting for
// the uses under way, which stop at their next look) and lets no new one
// begin.
namespace {
std::shared_mutex inUse;
bool closed = false; // guarded by inUse
std::once_flag once;
Loaded loaded; // written once, under `once`
} // namespace

CurlUse::CurlUse(std::string& why) : hold(inUse) {
    if (closed) {
        why = "the game is ending";
        return;
    }
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.ready) {
        why = loaded.why;
        return;
    }
    library = &loaded.curl;
}

void OpenCurlUses() {
    std::unique_lock<std::shared_mutex> whole(inUse);
    closed = false;
}

void CloseCurlUses() {
    std::unique_lock<std::shared_mutex> whole(inUse);
    closed = true;
}

} // namespace hall
