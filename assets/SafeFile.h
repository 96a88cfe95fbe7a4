// SafeFile: reading and writing the archives so that nothing is lost and
// nothing is written where it should not be.
//
// A file is replaced by writing a temporary in the same folder (an
// unpredictable name, made exclusively, never through a link), flushing it to
// the disk, renaming it over the old file and flushing the folder, so a crash
// or a power cut leaves either the old file or the new one. A temporary that a
// killed run left behind is removed by the next run that finds it: a living
// writer keeps a lock on its temporary, a dead one does not. Advisory locks on
// the file itself keep two programs from changing it at the same time.
//
// Failures throw PlatformError with a one-line description, its names shown
// through EscapedText.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// True when the player may write the file: a regular file (links followed)
// with a write bit in its mode, on a file system not mounted read-only, that
// access(W_OK) allows. A file marked read-only is not writable even for root.
bool FileWritable(const std::string& path);
// Why FileWritable says no ("is marked read-only", ...); "" when it says yes.
std::string NotWritableReason(const std::string& path);

// An open file with an advisory lock on it, both let go when it goes.
struct LockedFile {
    int fd = -1;
    LockedFile() = default;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile();
};

// How a file is opened and locked: read under a shared lock; read to be
// rewritten, or read and written in place, under an exclusive one.
enum class LockFor { Reading, Rewriting, Updating };

// Opens the regular file `path` (links followed) without ever blocking on a
// FIFO or a device, and locks it, waiting up to about ten seconds for another
// program to let go. A file renamed over while we waited is opened again, so
// the lock is always on the file `path` names.
void OpenLocked(const std::string& path, LockFor use, LockedFile& file);

// Opens the regular file `path` for reading without blocking; -1 with errno
// set (EINVAL for something that is not a regular file).
int OpenRegularFile(const std::string& path);

// A temporary beside the file it will replace; removed when it goes unless
// PutInPlace moved it there.
struct Temporary {
    int fd = -1;
    std::string path;
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary();
};

// Makes an empty temporary in the folder of `target` (mode 0600 until
// PutInPlace gives it its own).
void MakeTemporary(const std::string& target, Temporary& temporary);

// Flushes the temporary to the disk and renames it to `target`, then flushes
// the folder. The temporary takes `mode` (and `owner`/`group` where the
// system lets us; -1 keeps ours). With `replace` false an existing `target`
// is never replaced: the temporary is removed and false is returned.
bool PutInPlace(Temporary& temporary, const std::string& target, mode_t mode, uid_t owner,
                gid_t group, bool replace);

// Removes the temporaries of `target` that no living program is writing.
void RemoveStaleTemporaries(const std::string& target);

// A file-size limit (ulimit -f) makes a write that would pass it fail with
// EFBIG, the write failure it is, rather than end the process with SIGXFSZ
// and leave a temporary behind. Called once at start-up.
void IgnoreFileSizeSignal();

// The mode a new file gets: 0666 less the umask.
mode_t NewFileMode();

// Whole reads and writes at a position; false on a short read or any error.
bool ReadAt(int fd, int64_t offset, uint8_t* out, size_t count);
bool WriteAt(int fd, int64_t offset, const uint8_t* bytes, size_t count);
// Appends to the end of what was written so far.
bool WriteAll(int fd, const uint8_t* bytes, size_t count);
// Copies `count` bytes from `offset` of `from` to the end of `to` in bounded
// chunks. errno tells why a copy failed.
enum class Copied { All, ShortRead, WriteFailed };
Copied CopyBytes(int from, int64_t offset, int64_t count, int to);
