// A recorded game kept: into the replays folder (the best by score and the
// last ones stay, the rest go), or into the file the run was given.
#include "platform/replay/replay_state.h"

#include "platform/EscapedText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replay::state {

namespace {

// The two sets may overlap: with 30 or more replays in the folder, between 20 and 30 stay, fewer
// as more of the best are also among the last.
constexpr size_t BestKept = 10, LastKept = 20;

// Reads errno, so it has to be called straight after the call that failed, before another can
// change it.
std::string Fail(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Makes the folder and its parents; "" or why not.
std::string MakeFolder(const std::string& path) {
    // Each prefix that ends before a slash is made in turn, then the whole path: "/a/b" gives
    // "/a", then "/a/b". Starting at 1 skips the empty prefix before a leading slash.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return Fail("cannot make it");
    }
    // mkdir reports EEXIST for a plain file too, so only this shows that the path is a folder.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a folder";
    return "";
}

bool WriteAll(std::FILE* f, const std::vector<uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// A replay's name in the folder: "YYYYMMDD-HHMMSS-SCORE.zvr"; false for any other.
bool KeptName(const std::string& name, std::string& when, long long& score) {
    // 21 is the shortest name, with a score of one digit. Testing the length first keeps the
    // indexes and substrings below in range.
    if (name.size() < 21 || name.compare(name.size() - 4, 4, ".zvr") != 0 || name[8] != '-' ||
        name[15] != '-')
        return false;
    const std::string digits = name.substr(0, 8) + name.substr(9, 6);
    // The 20 is the 16 characters before the score and the 4 of ".zvr": a name of 24 leaves 4
    // digits.
    const std::string points = name.substr(16, name.size() - 20);
    auto allDigits = [](const std::string& s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // At most 12 digits, and nothing else, means stoll can neither overflow nor throw.
    if (!allDigits(digits) || !allDigits(points) || points.size() > 12) return false;
    when = digits;
    score = std::stoll(points);
    return true;
}

// The best BestKept by score and the last LastKept stay; the others go.
void Prune() {
    struct Kept {
        std::string name, when;
        long long score;
        bool keep;
    };
    std::vector<Kept> all;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            // Only names of the replay form enter the list, so other files in the folder are never
            // deleted.
            Kept k{e->d_name, "", 0, false};
            if (KeptName(k.name, k.when, k.score)) all.push_back(k);
        }
        ::closedir(dir);
    }
    // Equal scores put the later game first. The stamps are all 14 digits, so comparing them as
    // text compares them by time.
    std::sort(all.begin(), all.end(), [](const Kept& a, const Kept& b) {
        return a.score != b.score ? a.score > b.score : a.when > b.when;
    });
    for (size_t i = 0; i < all.size() && i < BestKept; ++i)
        all[i].keep = true;
    std::sort(all.begin(), all.end(), [](const Kept& a, const Kept& b) { return a.when > b.when; });
    for (size_t i = 0; i < all.size() && i < LastKept; ++i)
        all[i].keep = true;
    for (const Kept& k : all)
        if (!k.keep) ::unlink((folder + "/" + k.name).c_str());
}

} // namespace

// The bytes go to a temporary file that is renamed once complete, so a half-written replay never
// bears a kept name. Every failure returns before Prune, so no older replay is deleted for one
// that was not kept.
void KeepInFolder(const std::vector<uint8_t>& bytes, int32_t score, int64_t startedAt) {
    if (folder.empty()) {
        std::fprintf(stderr, "zorvane: cannot keep the replay: neither XDG_DATA_HOME nor HOME "
                             "says where\n");
        return;
    }
    if (const std::string why = MakeFolder(folder); !why.empty()) {
        std::fprintf(stderr, "zorvane: cannot keep the replay in %s: %s\n",
                     EscapedText(folder).c_str(), why.c_str());
        return;
    }
    const std::time_t when = std::time_t(startedAt);
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A score below 0 is named 0, as KeptName takes digits only and Prune would pass over a name
    // with a minus sign.
    const std::string path =
        folder + "/" + stamp + "-" + std::to_string(score < 0 ? 0 : score) + ".zvr";
    // In the same folder, so that the rename stays within one file system.
    std::string temporary = folder + "/.replay-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    std::string why;
    if (fd < 0) {
        why = Fail("cannot write");
    } else {
        ::fchmod(fd, 0644); // a replay is the player's to share
        std::FILE* f = ::fdopen(fd, "wb");
        const bool written = f && WriteAll(f, bytes);
        if (!written) why = Fail("cannot write");
        // fclose writes out what is still buffered, so a full disk may show only here. It closes
        // fd as well; fd is closed directly only when fdopen failed.
        if (f ? std::fclose(f) != 0 : ::close(fd) != 0) {
            if (why.empty()) why = Fail("cannot write");
        }
        if (why.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
            why = Fail("cannot put it in place");
        if (!why.empty()) ::unlink(temporary.c_str());
    }
    if (!why.empty()) {
        std::fprintf(stderr, "zorvane: cannot keep the replay %s: %s\n", EscapedText(path).c_str(),
                     why.c_str());
        return;
    }
    Prune();
}

// Closes the target even when the write failed, and clears it so that it is not used again.
void KeepInTarget(const std::vector<uint8_t>& bytes) {
    const bool written = target && WriteAll(target, bytes);
    const bool closed = target && std::fclose(target) == 0;
    target = nullptr;
    if (!written || !closed)
        std::fprintf(stderr, "zorvane: cannot write the replay %s: %s\n",
                     EscapedText(targetPath).c_str(), std::strerror(errno));
}

} // namespace replay::state
