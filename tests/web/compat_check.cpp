// What web/compat.cpp gives the game's file code in the page, run under node:
// an anonymous file that opens again by its descriptor's path (the score
// store reads its copy of a damaged table so), and renameat2's
// RENAME_NOREPLACE. Prints what fails and exits 1, or exits 0.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Two independent checks run one after the other, each making real file calls and passing the
// outcomes to Expect. A failed expectation is printed and added to a shared count rather than
// ending the run, so one run can report several problems. main turns that count into the exit
// status.
extern "C" int memfd_create(const char* name, unsigned int flags);

namespace {
int failures = 0;

// The message shows errno as it stands on entry, so it explains a failure only when the last call
// to set errno was the one under test.
void Expect(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("FAILED: %s (%s)\n", what.c_str(), std::strerror(errno));
    ++failures;
}

void AnonymousFileOpensByItsDescriptor() {
    const int fd = memfd_create("zorvane-scores", 0);
    Expect(fd >= 0, "memfd_create");
    if (fd < 0) return;
    Expect(::write(fd, "table", 5) == 5, "a write to the anonymous file");
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int again = ::open(path.c_str(), O_RDONLY);
    Expect(again >= 0, "open " + path);
    // One byte more than is read, all zero, so strcmp finds a terminator after the five bytes.
    char read[6] = {};
    if (again >= 0) {
        Expect(::pread(again, read, 5, 0) == 5 && std::strcmp(read, "table") == 0,
               "what " + path + " reads back");
        ::close(again);
    }
    // A second one is a file of its own.
    const int other = memfd_create("zorvane-scores", 0);
    Expect(other >= 0 && other != fd, "a second memfd_create");
    if (other >= 0) {
        const int opened = ::open(("/proc/self/fd/" + std::to_string(other)).c_str(), O_RDONLY);
        // A pread of 0 means end of file: "table", still held by the first descriptor, has not
        // leaked into this one.
        Expect(opened >= 0 && ::pread(opened, read, 5, 0) == 0, "the second file starts empty");
        if (opened >= 0) ::close(opened);
        ::close(other);
    }
    ::close(fd);
    // Cleared so that an ENOENT left by an earlier call cannot satisfy the check.
    errno = 0;
    Expect(::open(path.c_str(), O_RDONLY) < 0 && errno == ENOENT, path + " once it is closed");
}

void RenameNoReplaceKeepsTheTarget() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorvane-compat-XXXXXX";
    // mkdtemp overwrites the X's in place, so folder points into pattern's own buffer and reads as
    // the real name afterwards.
    char* folder = pattern.data();
    Expect(::mkdtemp(folder) != nullptr, "mkdtemp");
    const std::string a = std::string(folder) + "/a", b = std::string(folder) + "/b";
    for (const std::string& p : {a, b}) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);
        Expect(fd >= 0 && ::write(fd, p.c_str(), p.size()) == ssize_t(p.size()), "make " + p);
        if (fd >= 0) ::close(fd);
    }
    errno = 0;
    Expect(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == -1 &&
               errno == EEXIST,
           "RENAME_NOREPLACE over a file refused with EEXIST");
    Expect(::access(a.c_str(), F_OK) == 0, "the source kept after the refusal");
    Expect(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, (std::string(folder) + "/c").c_str(),
                     RENAME_NOREPLACE) == 0,
           "RENAME_NOREPLACE to a free name");
    errno = 0;
    // The previous rename moved a to c, so a is free again and only the flag can cause a refusal.
    Expect(renameat2(AT_FDCWD, b.c_str(), AT_FDCWD, a.c_str(), 4) == -1 && errno == EINVAL,
           "an unknown flag refused with EINVAL");
    ::unlink(b.c_str());
    ::unlink((std::string(folder) + "/c").c_str());
    ::rmdir(folder);
}
} // namespace

int main() {
    AnonymousFileOpensByItsDescriptor();
    RenameNoReplaceKeepsTheTarget();
    return failures == 0 ? 0 : 1;
}
