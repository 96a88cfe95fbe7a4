#include "web/compat.h"

#include <cerrno>
#include <cstdio>
#include <emscripten.h>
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

// The page's /proc/self/fd/N names a descriptor but does not lead to its
// file as Linux's does: made a link to the file's path, it can be opened.
// clang-format off
EM_JS(void, zv_fd_paths_lead_to_files, (), {
    FS.lookupPath('/proc/self/fd').node.node_ops = {
        lookup: (parent, name) => {
            // No such descriptor: ENOENT, as Linux answers.
            if (!FS.getStream(+name)) throw new FS.ErrnoError(44);
            const link = FS.createNode(parent, name, 0o120777, 0);
            link.node_ops = {
                readlink: () => {
                    const stream = FS.getStream(+name);
                    if (!stream) throw new FS.ErrnoError(44);
                    return stream.path;
                },
            };
            return link;
        },
    };
});
// clang-format on

// An anonymous file: one in /tmp, which is the page's memory and goes with
// it. It keeps its name, unlike the kernel's, so that /proc/self/fd/N opens
// it: the score store reads its copy of a damaged table that way.
extern "C" int memfd_create(const char* name, unsigned int) {
    static bool fdPathsFollowed = false;
    if (!fdPathsFollowed) {
        zv_fd_paths_lead_to_files();
        fdPathsFollowed = true;
    }
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char path[96];
        std::snprintf(path, sizeof path, "/tmp/%.40s-%u", name ? name : "memfd", ++serial);
        const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}
