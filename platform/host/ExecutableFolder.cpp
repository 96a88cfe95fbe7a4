// The folder of the running program, the same under every host: the game's
// archive lies beside the executable, wherever a link to it was started from.
#include "platform/host/host.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace host {

std::string ExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string s(path, size_t(n));
    const size_t slash = s.rfind('/');
    if (slash == std::string::npos) return ".";
    return s.substr(0, slash); // "" for a program in "/": its archive is "/data.lib"
}

} // namespace host
