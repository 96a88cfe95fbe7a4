/*
 * Replaces files by way of a temporary beside them, and holds the locks and position-based reads
 * and writes that this needs. A rewrite runs in a fixed order: OpenLocked pins the file,
 * MakeTemporary makes a locked sibling, the writers fill it, and PutInPlace flushes it and moves
 * it over the target. Descriptors and temporary names live in LockedFile and Temporary, so an
 * exception thrown midway closes and removes them. The byte-level helpers report failure by their
 * return value and leave the message to the caller, while the steps that open, lock or move files
 * throw through Fail.
 */
#include "assets/SafeFile.h"

#include "platform/EscapedText.h"
#include "platform/PlatformError.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Another program's lock is waited for this long, in steps of 10 ms.
constexpr int LockWaitSteps = 1000;
constexpr size_t ChunkSize = 65536;
// "NAME" is written through "NAME.zorvane-XXXXXX".
constexpr char TemporaryMark[] = ".zorvane-";

// With `error` left at 0 the message ends after the text, for failures that have no system error
// behind them.
[[noreturn]] void Fail(const std::string& text, int error = 0) {
    throw PlatformError(DDERR_GENERIC, error ? text + ": " + std::strerror(error) : text);
}

void Pause10ms() {
    timespec step{0, 10'000'000};
    nanosleep(&step, nullptr);
}

// Takes the lock, waiting a while for another program to let go. A file
// system without locks is written unlocked rather than not at all.
void Lock(int fd, bool exclusive, const std::string& path) {
    // LOCK_NB makes flock return at once, so the loop bounds the wait itself: 1000 steps of 10 ms,
    // about ten seconds.
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (int step = 0; step < LockWaitSteps; ++step) {
        if (::flock(fd, operation) == 0) return;
        if (errno == EINTR) continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return;
        if (errno != EWOULDBLOCK) Fail("cannot lock " + EscapedText(path), errno);
        Pause10ms();
    }
    Fail(EscapedText(path) + " is busy: another program keeps it locked");
}

// Inode numbers repeat across file systems, so the device has to match too.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A bare name such as "data.lib" has an empty parent path, which could not be opened as a folder;
// "." stands for it.
std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// For the base "data.lib" the name must be 8 + 9 + 6 = 23 characters long, as
// "data.lib.zorvane-a1B2c3" is. The exact length and the letters-or-digits test keep
// RemoveStaleTemporaries away from files that merely begin alike.
bool IsTemporaryOf(const std::string& name, const std::string& base) {
    const std::string prefix = base + TemporaryMark;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

std::string NotWritableReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string("cannot be found: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    // Tested before access, which lets root past missing write bits.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "is marked read-only";
    struct statvfs fsInfo {};
    if (::statvfs(path.c_str(), &fsInfo) == 0 && (fsInfo.f_flag & ST_RDONLY))
        return "is on a read-only file system";
    if (::access(path.c_str(), W_OK) != 0)
        return std::string("cannot be written: ") + std::strerror(errno);
    return "";
}

bool FileWritable(const std::string& path) {
    return NotWritableReason(path).empty();
}

LockedFile::~LockedFile() {
    if (fd >= 0) ::close(fd); // closing lets the lock go
}

int OpenRegularFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Worked out before close, which may change errno. When fstat itself failed, the zeroed
        // st_mode is no directory and the result is EINVAL.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void OpenLocked(const std::string& path, LockFor use, LockedFile& file) {
    // Rewriting needs only read access, because the new contents go into a temporary; flock grants
    // an exclusive lock on a read-only descriptor as well.
    const int access = use == LockFor::Updating ? O_RDWR : O_RDONLY;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) Fail("cannot open " + EscapedText(path), errno);
        // Owns the descriptor from here on, so each Fail below and each further attempt closes it
        // and drops its lock.
        LockedFile opened;
        opened.fd = fd;
        struct stat st {};
        if (::fstat(fd, &st) != 0) Fail("cannot open " + EscapedText(path), errno);
        if (!S_ISREG(st.st_mode)) Fail(EscapedText(path) + " is not a regular file");
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        Lock(fd, use != LockFor::Reading, path);
        // A rewrite renames a new file over the old one: the lock must be
        // on the file the path names now.
        struct stat now {};
        // If another program renamed a new file over the path while we waited, our lock is on the
        // old inode and guards nothing, so the loop opens the path again.
        if (::stat(path.c_str(), &now) == 0 && SameFile(now, st)) {
            // Ownership moves to the caller's object. It must come in empty, since a descriptor it
            // already held would be overwritten without being closed.
            file.fd = opened.fd;
            opened.fd = -1;
            return;
        }
    }
    Fail(EscapedText(path) + " keeps being replaced by another program");
}

Temporary::~Temporary() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
}

void MakeTemporary(const std::string& target, Temporary& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built anew on each attempt, because mkostemp overwrites the six X characters in place.
        std::string name = target + TemporaryMark + "XXXXXX";
        // mkostemp makes the file with O_EXCL: never an existing file, never
        // through a link.
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) Fail("cannot create a file in " + EscapedText(FolderOf(target)), errno);
        temporary.fd = fd;
        temporary.path = name;
        // Held until the temporary is closed: the sign that it is alive.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Another run may have taken it for a dead one's in the moment
        // before the lock.
        struct stat mine {
        }, there{};
        if (::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &there) == 0 && SameFile(mine, there))
            return;
        ::close(fd);
        // Both fields are reset so that the destructor neither closes the descriptor twice nor
        // unlinks a name that is no longer ours.
        temporary.fd = -1;
        temporary.path.clear();
    }
    Fail("cannot create a file in " + EscapedText(FolderOf(target)));
}

bool PutInPlace(Temporary& temporary, const std::string& target, mode_t mode, uid_t owner,
                gid_t group, bool replace) {
    if (owner != uid_t(-1) || group != gid_t(-1)) {
        // As the owner we may give it its group; another owner needs root.
        if (::fchown(temporary.fd, owner, group) != 0 && ::fchown(temporary.fd, -1, group) != 0) {
            // ours it stays
        }
    }
    // Set after the owner, because changing the owner can clear the set-user-ID and set-group-ID
    // bits.
    if (::fchmod(temporary.fd, mode & 07777) != 0)
        Fail("cannot set the mode of " + EscapedText(target), errno);
    // The contents must be on the disk before the name points at them; otherwise a crash could
    // leave the target's name on an incomplete file.
    if (::fsync(temporary.fd) != 0) Fail("cannot write " + EscapedText(target), errno);
    if (replace) {
        if (::rename(temporary.path.c_str(), target.c_str()) != 0)
            Fail("cannot replace " + EscapedText(target), errno);
    } else if (::renameat2(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, target.c_str(),
                           RENAME_NOREPLACE) != 0) {
        // The path stays set on this return, so the Temporary's destructor removes the file.
        if (errno == EEXIST) return false;
        if (errno != EINVAL && errno != ENOSYS) Fail("cannot create " + EscapedText(target), errno);
        // A file system that cannot rename without replacing can still link.
        if (::link(temporary.path.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) return false;
            Fail("cannot create " + EscapedText(target), errno);
        }
        ::unlink(temporary.path.c_str());
    }
    // The name now belongs to the target; an empty path tells the destructor to leave it alone.
    temporary.path.clear();
    // The rename itself reaches the disk only with the folder.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is already in place, so a folder that cannot be opened or flushed is not reported
    // as a failure.
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

void RemoveStaleTemporaries(const std::string& target) {
    const std::string base = fs::path(target).filename().string();
    DIR* folder = ::opendir(FolderOf(target).c_str());
    if (!folder) return;
    const int at = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsTemporaryOf(entry->d_name, base)) continue;
        // Never through a link, never another user's file.
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {
        }, there{};
        // The order matters: the lock is tried only on a regular file of our own, and getting it
        // shows that no writer is alive. The name is then looked up again, since it may have gone
        // or changed hands since the open.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(at, entry->d_name, &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, there))
            ::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

mode_t NewFileMode() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666
    // & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool ReadAt(int fd, int64_t offset, uint8_t* out, size_t count) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, out, count, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the end of the file, which sets no errno. The bytes read before it stay in
        // `out`.
        if (got <= 0) return false;
        out += got;
        offset += got;
        count -= size_t(got);
    }
    return true;
}

bool WriteAt(int fd, int64_t offset, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = ::pwrite(fd, bytes, count, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        offset += put;
        count -= size_t(put);
    }
    return true;
}

// Writes at the descriptor's own position and moves it on, unlike WriteAt, so successive calls
// follow one another.
bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        count -= size_t(put);
    }
    return true;
}

Copied CopyBytes(int from, int64_t offset, int64_t count, int to) {
    // One buffer shared by all calls, so two copies must not run at the same time.
    static uint8_t chunk[ChunkSize];
    while (count > 0) {
        // 150,000 bytes go as 65,536, 65,536 and 18,928.
        const size_t part = count < int64_t(ChunkSize) ? size_t(count) : ChunkSize;
        // Cleared so that a read ending early at the end of the file does not show an older,
        // unrelated error to the caller.
        errno = 0;
        if (!ReadAt(from, offset, chunk, part)) return Copied::ShortRead;
        if (!WriteAll(to, chunk, part)) return Copied::WriteFailed;
        offset += int64_t(part);
        count -= int64_t(part);
    }
    return Copied::All;
}
