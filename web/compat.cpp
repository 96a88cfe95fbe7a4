/*
 * Builds two Linux calls from plain POSIX ones: a rename that can refuse to replace its target,
 * and an open file without a name.
 */
#include "web/compat.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                         unsigned int flags) {
    if (flags & ~unsigned(RENAME_NOREPLACE)) {
        errno = EINVAL;
        return -1;
    }
    struct stat st {};
    // The link itself is examined, not its target, so a dangling symbolic link at the new path
    // still counts as existing.
    if ((flags & RENAME_NOREPLACE) &&
        ::fstatat(newFolder, newPath, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(oldFolder, oldPath, newFolder, newPath);
}

// An anonymous file: one in /tmp (the page's memory) that has no name once
// it is open.
extern "C" int memfd_create(const char* name, unsigned int) {
    // Kept across calls, so the next attempt moves on to another name when one is already taken.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char path[96];
        std::snprintf(path, sizeof path, "/tmp/%.40s-%u", name ? name : "memfd", ++serial);
        const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(path);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}
