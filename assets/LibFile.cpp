#include "assets/LibFile.h"

#include "assets/SafeFile.h"
#include "platform/DirectDraw.h"
#include "platform/ErrorHandler.h"
#include "platform/EscapedText.h"
#include "platform/PlatformError.h"
#include "platform/Surface.h"
#include "platform/host/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace {

constexpr char Magic[] = "KvarLib";
constexpr int32_t HeaderSize = 13;
constexpr int32_t EntrySize = 20;
constexpr int32_t NameLength = 12;
// Larger pictures than this are refused before anything is allocated.
constexpr int32_t MaxBitmapSide = 8192;

// ---- little-endian fields ----

int32_t GetInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}
uint32_t GetUint32(const uint8_t* p) {
    return static_cast<uint32_t>(GetInt32(p));
}
uint16_t GetUint16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// ---- files ----

// A plain descriptor, closed when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void FileFailure(const std::string& what, const std::string& path, int error) {
    std::string text = what + " " + EscapedText(path);
    if (error != 0) text += ": " + std::string(std::strerror(error));
    throw PlatformError(DDERR_GENERIC, text);
}

int64_t FileLength(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool WriteZeros(int fd, int64_t count) {
    static const uint8_t zeros[4096] = {};
    for (; count > 0; count -= int64_t(sizeof zeros))
        if (!WriteAll(fd, zeros, size_t(std::min<int64_t>(count, sizeof zeros)))) return false;
    return true;
}

// The file an archive rewrite replaces: the archive itself, or the target
// of the link it is (the link stays a link).
struct ArchiveTarget {
    std::string path;
    bool exists = false;
};

ArchiveTarget TargetOf(const std::string& libname) {
    struct stat st {};
    if (::lstat(libname.c_str(), &st) != 0) {
        if (errno == ENOENT) return {libname, false};
        FileFailure("cannot open", libname, errno);
    }
    if (!S_ISLNK(st.st_mode)) return {libname, true};
    char* real = ::realpath(libname.c_str(), nullptr);
    if (!real) FileFailure("cannot follow the link", libname, errno);
    ArchiveTarget target{real, true};
    std::free(real);
    return target;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string PaddedName(const std::string& title) {
    std::string name = title.substr(0, NameLength);
    name.resize(NameLength, ' ');
    return name;
}

// Bytes of the header and directory laid out for `directory`.
std::vector<uint8_t> HeaderAndDirectory(int32_t count, const std::vector<std::string>& names,
                                        const std::vector<int32_t>& starts,
                                        const std::vector<int32_t>& sizes) {
    std::vector<uint8_t> out(Magic, Magic + 7);
    out.push_back(0x00);
    out.push_back(0x01);
    PutInt32(out, count);
    for (size_t i = 0; i < names.size(); ++i) {
        out.insert(out.end(), names[i].begin(), names[i].end());
        PutInt32(out, starts[i]);
        PutInt32(out, sizes[i]);
    }
    return out;
}

} // namespace

// ---- catalogue ----

std::string LibFile::FileTitle(const std::string& path) {
    // Either separator counts, so a path written the Windows way still works;
    // a bare file name is its own title.
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return path;
    return path.substr(separator + 1);
}

int32_t LibFile::FindEntry(const std::string& fname) const {
    if (libname.empty()) return -1;
    return FindIn(directory_, fname);
}

int32_t LibFile::FindIn(const std::vector<DirectoryEntry>& directory, const std::string& fname) {
    const std::string wanted = UpperCase(Trimmed(fname));
    for (size_t i = 0; i < directory.size(); ++i)
        if (UpperCase(Trimmed(directory[i].name)) == wanted) return int32_t(i) + 1;
    return -1;
}

bool LibFile::ReadCatalogue(int fd, std::vector<DirectoryEntry>& directory) {
    const int64_t length = FileLength(fd);
    uint8_t header[HeaderSize];
    if (length < HeaderSize || !::ReadAt(fd, 0, header, HeaderSize)) return false;
    if (std::memcmp(header, Magic, 7) != 0) return false;
    const int32_t count = GetInt32(header + 9);
    // A negative count, or a directory longer than the file, is a damaged
    // archive: refusing it here keeps the allocation below bounded.
    if (count < 0 || HeaderSize + int64_t(EntrySize) * count > length) return false;
    std::vector<uint8_t> raw(size_t(count) * EntrySize);
    if (count > 0 && !::ReadAt(fd, HeaderSize, raw.data(), raw.size())) return false;
    directory.assign(size_t(count), {});
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = raw.data() + size_t(i) * EntrySize;
        directory[i].name.assign(reinterpret_cast<const char*>(e), NameLength);
        directory[i].start = GetInt32(e + 12);
        directory[i].size = GetInt32(e + 16);
    }
    return true;
}

bool LibFile::Openlib(const std::string& libn) {
    entryCount_ = 0;
    directory_.clear();
    libname = "";
    reader_.reset();
    decoded_.reset();
    struct stat st {
    }, link{};
    if (::stat(libn.c_str(), &st) != 0) {
        // Only a file that is not there at all starts a new archive; a link
        // to nothing, a loop or a folder we may not look into does not.
        const bool missing = (errno == ENOENT || errno == ENOTDIR) &&
                             !(::lstat(libn.c_str(), &link) == 0 && S_ISLNK(link.st_mode));
        if (missing) libname = libn;
        return missing;
    }
    // Not a regular file (a FIFO, a device, a folder) or not readable: refused
    // without waiting for anything.
    const int fd = OpenRegularFile(libn);
    if (fd < 0) return false;
    auto reader = std::make_shared<Reader>(fd);
    std::vector<DirectoryEntry> directory;
    if (!ReadCatalogue(fd, directory)) return false;
    entryCount_ = int32_t(directory.size());
    directory_ = std::move(directory);
    libname = libn;
    reader_ = std::move(reader);
    return true;
}

struct LibFile::Reader {
    int fd;
    explicit Reader(int fd) : fd(fd) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { ::close(fd); }
};

int LibFile::ReaderFd() {
    if (!reader_ && !libname.empty()) {
        const int fd = OpenRegularFile(libname);
        if (fd >= 0) reader_ = std::make_shared<Reader>(fd);
    }
    return reader_ ? reader_->fd : -1;
}

void LibFile::ReleaseBuffers() {
    decoded_.reset();
    lastPicture_ = bufferPicture_ = 0;
    width_ = height_ = 0;
    bits_ = 0;
    rowsAt_ = 0;
    for (std::vector<uint8_t>* buffer : {&image_, &readBuffer_, &waveData_})
        std::vector<uint8_t>().swap(*buffer);
    std::vector<uint32_t>().swap(palette_);
    waveDataSize_ = 0;
}

bool LibFile::ReadEntry(int32_t number, std::vector<uint8_t>& out) {
    if (number < 1 || number > entryCount_) return false;
    const DirectoryEntry& entry = directory_[size_t(number) - 1];
    const int fd = ReaderFd();
    if (fd < 0 || entry.start < 1 || entry.size < 0 ||
        int64_t(entry.start) - 1 + entry.size > FileLength(fd))
        return false;
    out.resize(size_t(entry.size));
    return out.empty() || ::ReadAt(fd, int64_t(entry.start) - 1, out.data(), out.size());
}

int32_t LibFile::entries() const {
    return entryCount_;
}

int32_t LibFile::filenumber(const std::string& fname) const {
    return FindEntry(fname);
}

std::string LibFile::Filename(int32_t number) const {
    if (number < 1 || number > entryCount_) return "";
    return directory_[number - 1].name;
}

int32_t LibFile::filesize(int32_t number) const {
    if (number < 1 || number > entryCount_) return 0;
    return directory_[number - 1].size;
}

int32_t LibFile::filestart(int32_t number) const {
    if (number < 1 || number > entryCount_) return 0;
    return directory_[number - 1].start;
}

namespace {

std::string EntryName(const std::string& stored) {
    return "\"" + EscapedText(Trimmed(stored)) + "\"";
}

// Copies an entry's `size` bytes from `offset` of `from` to the end of a
// rewrite's temporary, then its 0x00 byte; a failure names the file at fault.
void CopyEntry(int from, int64_t offset, int64_t size, const std::string& source, int to,
               const std::string& archive) {
    const Copied copied = CopyBytes(from, offset, size, to);
    if (copied == Copied::ShortRead) FileFailure("cannot read all of", source, errno);
    if (copied == Copied::WriteFailed || !WriteZeros(to, 1))
        FileFailure("cannot write", archive, errno);
}

} // namespace

// An entry that does not lie wholly inside the archive file is damaged.
void LibFile::CheckInside(const DirectoryEntry& entry, int64_t length) const {
    const int64_t offset = int64_t(entry.start) - 1;
    if (entry.start < 1 || entry.size < 0 || offset + entry.size > length)
        throw PlatformError(DDERR_GENERIC, "entry " + EntryName(entry.name) + " of " +
                                               EscapedText(libname) +
                                               " runs past the end of the archive");
}

// A rewrite copies every entry it keeps from where the directory says it
// lies, so each must lie in the data area (after the directory of `count`
// entries, within the file) and share no byte with another: a directory that
// says otherwise is damaged, and nothing is written from it.
void LibFile::CheckKept(const std::vector<DirectoryEntry>& kept, size_t count,
                        int64_t length) const {
    const int64_t dataArea = HeaderSize + int64_t(EntrySize) * int64_t(count);
    std::vector<const DirectoryEntry*> byStart;
    for (const DirectoryEntry& entry : kept) {
        CheckInside(entry, length);
        if (int64_t(entry.start) - 1 < dataArea)
            throw PlatformError(DDERR_GENERIC, "entry " + EntryName(entry.name) + " of " +
                                                   EscapedText(libname) +
                                                   " starts inside the directory");
        if (entry.size > 0) byStart.push_back(&entry);
    }
    std::stable_sort(
        byStart.begin(), byStart.end(),
        [](const DirectoryEntry* a, const DirectoryEntry* b) { return a->start < b->start; });
    auto end = [](const DirectoryEntry* e) { return int64_t(e->start) + e->size; };
    const DirectoryEntry* furthest = nullptr; // of the entries before, the one reaching furthest
    for (const DirectoryEntry* entry : byStart) {
        if (furthest && entry->start < end(furthest))
            throw PlatformError(DDERR_GENERIC, "entries " + EntryName(furthest->name) + " and " +
                                                   EntryName(entry->name) + " of " +
                                                   EscapedText(libname) + " overlap");
        if (!furthest || end(entry) > end(furthest)) furthest = entry;
    }
}

// Lays the entries out one after another behind the directory, each followed
// by its 0x00 byte: start(1) = 14 + 20n, start(i + 1) = start(i) + size(i) + 1.
void LibFile::LayOut(std::vector<DirectoryEntry>& directory) const {
    int64_t start = HeaderSize + 1 + int64_t(EntrySize) * int64_t(directory.size());
    for (DirectoryEntry& entry : directory) {
        if (start + entry.size > std::numeric_limits<int32_t>::max())
            throw PlatformError(DDERR_GENERIC, EscapedText(libname) + " would grow beyond 2 GiB");
        entry.start = static_cast<int32_t>(start);
        start += int64_t(entry.size) + 1;
    }
}

// Writes the header and `directory` (already laid out) at the start of a
// rewrite's temporary.
void LibFile::WriteDirectory(int fd, const std::vector<DirectoryEntry>& directory) const {
    const auto count = static_cast<int32_t>(directory.size());
    std::vector<std::string> names;
    std::vector<int32_t> starts, sizes;
    for (const DirectoryEntry& entry : directory) {
        names.push_back(entry.name);
        starts.push_back(entry.start);
        sizes.push_back(entry.size);
    }
    std::vector<uint8_t> bytes = HeaderAndDirectory(count, names, starts, sizes);
    // An archive with no entries still carries one empty directory slot.
    if (count == 0) bytes.resize(bytes.size() + EntrySize, 0x00);
    if (!WriteAll(fd, bytes.data(), bytes.size())) FileFailure("cannot write", libname, errno);
}

// Opens the archive for a rewrite: locked against every other writer, and
// refused when the player may not write it.
void LibFile::OpenForRewrite(const std::string& target, LockedFile& file,
                             std::vector<DirectoryEntry>& directory) const {
    const std::string why = NotWritableReason(target);
    if (!why.empty()) throw PlatformError(DDERR_GENERIC, EscapedText(libname) + " " + why);
    OpenLocked(target, LockFor::Rewriting, file);
    if (!ReadCatalogue(file.fd, directory))
        throw PlatformError(DDERR_GENERIC, EscapedText(libname) + " is not a valid archive");
}

bool LibFile::AddFile(const std::string& Filename) {
    return AddFiles({Filename});
}

bool LibFile::AddFiles(const std::vector<std::string>& paths) {
    if (libname.empty()) return false;
    // Every file is opened and measured before the archive is touched.
    std::vector<std::unique_ptr<Descriptor>> added;
    std::vector<int64_t> addedSizes;
    for (const std::string& path : paths) {
        added.push_back(std::make_unique<Descriptor>(OpenRegularFile(path)));
        if (added.back()->fd < 0) return false;
        const int64_t size = FileLength(added.back()->fd);
        if (size < 0) FileFailure("cannot read", path, errno);
        if (size > std::numeric_limits<int32_t>::max())
            throw PlatformError(DDERR_GENERIC, EscapedText(path) + " is too large for an archive");
        addedSizes.push_back(size);
    }
    if (paths.empty()) return true;

    const ArchiveTarget target = TargetOf(libname);
    LockedFile archive;
    std::vector<DirectoryEntry> directory;
    struct stat old {};
    if (target.exists) {
        OpenForRewrite(target.path, archive, directory);
        ::fstat(archive.fd, &old);
        CheckKept(directory, directory.size(), old.st_size);
    }
    // Where each old entry lies now, whatever order the old file keeps them in.
    std::vector<int64_t> from;
    for (const DirectoryEntry& entry : directory)
        from.push_back(int64_t(entry.start) - 1);
    for (size_t i = 0; i < paths.size(); ++i)
        directory.push_back(
            {PaddedName(FileTitle(paths[i])), 0, static_cast<int32_t>(addedSizes[i])});
    // Refused here, before a byte of the files is read, when the archive
    // would outgrow its 32-bit positions.
    LayOut(directory);

    RemoveStaleTemporaries(target.path);
    Temporary temporary;
    MakeTemporary(target.path, temporary);
    WriteDirectory(temporary.fd, directory);
    for (size_t i = 0; i < directory.size(); ++i) {
        if (i < from.size()) {
            CopyEntry(archive.fd, from[i], directory[i].size, libname, temporary.fd, libname);
        } else {
            const size_t k = i - from.size();
            CopyEntry(added[k]->fd, 0, directory[i].size, paths[k], temporary.fd, libname);
        }
    }

    if (target.exists) {
        PutInPlace(temporary, target.path, old.st_mode, old.st_uid, old.st_gid, true);
    } else if (!PutInPlace(temporary, target.path, NewFileMode(), uid_t(-1), gid_t(-1), false)) {
        throw PlatformError(DDERR_GENERIC, EscapedText(libname) +
                                               " was made by another program meanwhile; "
                                               "nothing was added");
    }
    directory_ = std::move(directory);
    entryCount_ = static_cast<int32_t>(directory_.size());
    reader_.reset(); // the file read so far is no longer the archive
    decoded_.reset();
    return true;
}

void LibFile::DeleteFile(const std::string& fname) {
    if (FindEntry(fname) < 1) return;
    // Work from the directory as it stands in the file.
    const ArchiveTarget target = TargetOf(libname);
    if (!target.exists) FileFailure("cannot open", libname, ENOENT);
    LockedFile archive;
    std::vector<DirectoryEntry> current;
    OpenForRewrite(target.path, archive, current);
    const int32_t k = FindIn(current, fname);
    if (k < 1) {
        directory_ = current;
        entryCount_ = static_cast<int32_t>(directory_.size());
        decoded_.reset(); // numbered by the directory it had
        return;
    }
    // Every kept entry must be sound; the deleted one may be anything.
    std::vector<DirectoryEntry> directory;
    for (size_t i = 0; i < current.size(); ++i)
        if (int32_t(i) + 1 != k) directory.push_back(current[i]);
    CheckKept(directory, current.size(), FileLength(archive.fd));
    std::vector<int64_t> from;
    for (const DirectoryEntry& entry : directory)
        from.push_back(int64_t(entry.start) - 1);
    LayOut(directory);

    struct stat old {};
    ::fstat(archive.fd, &old);
    RemoveStaleTemporaries(target.path);
    Temporary temporary;
    MakeTemporary(target.path, temporary);
    WriteDirectory(temporary.fd, directory);
    for (size_t i = 0; i < directory.size(); ++i)
        CopyEntry(archive.fd, from[i], directory[i].size, libname, temporary.fd, libname);
    PutInPlace(temporary, target.path, old.st_mode, old.st_uid, old.st_gid, true);
    directory_ = std::move(directory);
    entryCount_ = static_cast<int32_t>(directory_.size());
    reader_.reset();
    decoded_.reset();
}

namespace {

// Writes the entry straight into a destination that is no regular file (a
// terminal, a pipe, /dev/stdout): nothing can be renamed over it. A FIFO
// without a reader is an error, not a wait.
void CopyIntoStream(int from, int64_t offset, int64_t size, const std::string& archive,
                    const std::string& destination) {
    const Descriptor out(::open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (out.fd < 0) FileFailure("cannot write", destination, errno);
    ::fcntl(out.fd, F_SETFL, ::fcntl(out.fd, F_GETFL) & ~O_NONBLOCK);
    if (const Copied copied = CopyBytes(from, offset, size, out.fd); copied != Copied::All)
        FileFailure(copied == Copied::ShortRead ? "cannot read" : "cannot write",
                    copied == Copied::ShortRead ? archive : destination, errno);
}

// The file a link leads to, followed link by link, whether or not it is
// there: the destination a given link stands for.
std::string EndOfLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> text(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t length = ::readlink(at.c_str(), text.data(), text.size());
        if (length <= 0 || size_t(length) >= text.size())
            FileFailure("cannot follow the link", path, length < 0 ? errno : EINVAL);
        const std::string next(text.data(), size_t(length));
        const size_t slash = at.rfind('/');
        at = next[0] == '/' || slash == std::string::npos ? next : at.substr(0, slash + 1) + next;
    }
    FileFailure("cannot follow the link", path, ELOOP);
}

} // namespace

void LibFile::ExtractFile(const std::string& fname, const std::string& destination,
                          bool plainFileOnly) {
    if (FindEntry(fname) < 1) return;
    // The entry as the directory has it now, under the lock: a rewrite since
    // Openlib may have moved it.
    LockedFile archive;
    OpenLocked(libname, LockFor::Reading, archive);
    std::vector<DirectoryEntry> current;
    if (!ReadCatalogue(archive.fd, current))
        throw PlatformError(DDERR_GENERIC, EscapedText(libname) + " is not a valid archive");
    const int32_t i = FindIn(current, fname);
    if (i < 1) return;
    const DirectoryEntry entry = current[size_t(i) - 1];
    CheckInside(entry, FileLength(archive.fd));
    const int64_t offset = int64_t(entry.start) - 1;

    const std::string shown = EscapedText(destination);
    struct stat self {
    }, there{}, link{};
    ::fstat(archive.fd, &self);
    const bool isLink = ::lstat(destination.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (plainFileOnly && isLink)
        throw PlatformError(DDERR_GENERIC, shown + " is a link; it is not written through");
    // The entry goes into a temporary beside the destination, renamed over it
    // once whole: a failure (a full disk) leaves what was there.
    std::string target = destination;
    mode_t mode = NewFileMode();
    uid_t owner = uid_t(-1);
    gid_t group = gid_t(-1);
    if (::stat(destination.c_str(), &there) == 0) {
        if (there.st_dev == self.st_dev && there.st_ino == self.st_ino)
            throw PlatformError(DDERR_GENERIC,
                                shown + " is the archive itself; nothing was extracted");
        if (!S_ISREG(there.st_mode)) {
            if (plainFileOnly) throw PlatformError(DDERR_GENERIC, shown + " is not a regular file");
            CopyIntoStream(archive.fd, offset, entry.size, libname, destination);
            return;
        }
        // Replaced only where it could have been written.
        if (const std::string why = NotWritableReason(destination); !why.empty())
            throw PlatformError(DDERR_GENERIC, shown + " " + why);
        mode = there.st_mode & 0777;
        owner = there.st_uid;
        group = there.st_gid;
    } else if (errno != ENOENT) {
        FileFailure("cannot create", destination, errno);
    }
    // A link given as the destination is the user's choice: the file it
    // leads to is written (made when missing), and the link stays.
    if (isLink) target = EndOfLinks(destination);

    RemoveStaleTemporaries(target);
    Temporary temporary;
    MakeTemporary(target, temporary);
    if (const Copied copied = CopyBytes(archive.fd, offset, entry.size, temporary.fd);
        copied != Copied::All)
        FileFailure(copied == Copied::ShortRead ? "cannot read" : "cannot write",
                    copied == Copied::ShortRead ? libname : destination, errno);
    PutInPlace(temporary, target, mode, owner, group, true);
}

// ---- bitmaps ----

int32_t LibFile::RowStride(int32_t width, int32_t bits) {
    if (bits == 8) return (width + 3) & ~3;
    if (bits == 24) return (3 * width + 3) & ~3;
    return 0;
}

LibFile::BitmapRead LibFile::ReadBitmap(int32_t start, int32_t size) {
    constexpr size_t FileHeaderSize = 14, InfoHeaderSize = 40, PaletteSize = 1024;
    const int fd = ReaderFd();
    const int64_t length = fd < 0 ? -1 : FileLength(fd);
    if (length < 0 || start < 1 || size < 0) return BitmapRead::Damaged;
    // The entry at once, and nothing beyond it, nor beyond the file. The
    // buffer is the one the picture before last was read into: memory the
    // process already has.
    const int64_t offset = int64_t(start) - 1;
    const size_t count =
        size_t(std::max<int64_t>(0, std::min<int64_t>(offset + size, length) - offset));
    std::vector<uint8_t>& bytes = readBuffer_;
    bytes.clear(); // nothing of it to keep when it grows
    bytes.resize(count);
    if (count > 0 && !ReadAt(fd, offset, bytes.data(), count)) return BitmapRead::Damaged;
    size_t at = 0;
    auto take = [&](size_t n) -> const uint8_t* {
        if (n > count - at) return nullptr;
        at += n;
        return bytes.data() + (at - n);
    };

    const uint8_t* headers = take(FileHeaderSize + InfoHeaderSize);
    if (!headers) return BitmapRead::Damaged;
    const uint8_t* info = headers + FileHeaderSize;
    const int32_t width = GetInt32(info + 4);
    const int32_t height = GetInt32(info + 8);
    const uint16_t bits = GetUint16(info + 14);
    const uint32_t sizeImage = GetUint32(info + 20);

    std::vector<uint32_t> palette;
    if (bits == 8) {
        const uint8_t* table = take(PaletteSize);
        if (!table) return BitmapRead::Damaged;
        palette.resize(256);
        for (size_t i = 0; i < 256; ++i)
            palette[i] = GetUint32(table + 4 * i);
    } else if (bits != 24) {
        return BitmapRead::Unsupported;
    }

    if (width <= 0 || height <= 0 || width > MaxBitmapSide || height > MaxBitmapSide)
        return BitmapRead::Damaged;
    const int64_t rawSize = int64_t(RowStride(width, bits)) * height;
    if (sizeImage == 0 || sizeImage < rawSize) return BitmapRead::Damaged;
    if (!take(sizeImage)) return BitmapRead::Damaged;

    // Until a picture is decoded whole, the one before stays.
    width_ = width;
    height_ = height;
    bits_ = static_cast<uint8_t>(bits);
    palette_ = std::move(palette);
    image_.swap(readBuffer_);
    rowsAt_ = at - sizeImage;
    return BitmapRead::Decoded;
}

void LibFile::DrawToDC(Surface& dc) const {
    if (width_ <= 0 || height_ <= 0) return;
    // The colour table's reserved bytes are not colour.
    uint32_t colours[256] = {};
    if (bits_ == 8)
        for (size_t i = 0; i < 256 && i < palette_.size(); ++i)
            colours[i] = palette_[i] & 0x00FFFFFFu;
    // A failing picture copy leaves the surface as it was.
    // Stored bottom-up: the top row is the last.
    const int32_t stride = RowStride(width_, bits_);
    dc.DrawDib(image_.data() + rowsAt_ + size_t(height_ - 1) * size_t(stride), -stride, width_,
               height_, bits_, bits_ == 8 ? colours : nullptr);
}

// ---- pictures decoded ahead ----

std::unique_ptr<Surface> LibFile::DecodeInStrips(const DirectoryEntry& entry,
                                                 std::vector<uint8_t>& strip) {
    // The checks are ReadBitmap's, on the same bytes.
    constexpr size_t FileHeaderSize = 14, InfoHeaderSize = 40, PaletteSize = 1024;
    constexpr size_t StripBytes = 64 << 10;
    const int fd = ReaderFd();
    const int64_t length = fd < 0 ? -1 : FileLength(fd);
    if (length < 0 || entry.start < 1 || entry.size < 0) return nullptr;
    const int64_t offset = int64_t(entry.start) - 1;
    const size_t count =
        size_t(std::max<int64_t>(0, std::min<int64_t>(offset + entry.size, length) - offset));
    uint8_t headers[FileHeaderSize + InfoHeaderSize];
    if (count < sizeof headers || !ReadAt(fd, offset, headers, sizeof headers)) return nullptr;
    size_t at = sizeof headers;
    const uint8_t* info = headers + FileHeaderSize;
    const int32_t width = GetInt32(info + 4);
    const int32_t height = GetInt32(info + 8);
    const uint16_t bits = GetUint16(info + 14);
    const uint32_t sizeImage = GetUint32(info + 20);
    // The colour table's reserved bytes are not colour (as DrawToDC).
    uint32_t colours[256] = {};
    if (bits == 8) {
        uint8_t table[PaletteSize];
        if (count - at < PaletteSize || !ReadAt(fd, offset + int64_t(at), table, PaletteSize))
            return nullptr;
        at += PaletteSize;
        for (size_t i = 0; i < 256; ++i)
            colours[i] = GetUint32(table + 4 * i) & 0x00FFFFFFu;
    } else if (bits != 24) {
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > MaxBitmapSide || height > MaxBitmapSide)
        return nullptr;
    const int32_t stride = RowStride(width, bits);
    const int64_t rawSize = int64_t(stride) * height;
    if (sizeImage == 0 || sizeImage < rawSize || sizeImage > count - at) return nullptr;
    auto surface = std::make_unique<Surface>(width, height);
    // Stored bottom-up: the file's first rows are the picture's last.
    const int32_t rowsPerStrip = std::max<int32_t>(1, int32_t(StripBytes / size_t(stride)));
    strip.resize(size_t(rowsPerStrip) * size_t(stride));
    for (int32_t done = 0; done < height;) {
        const int32_t rows = std::min(rowsPerStrip, height - done);
        if (!ReadAt(fd, offset + int64_t(at) + int64_t(done) * stride, strip.data(),
                    size_t(rows) * size_t(stride)))
            return nullptr;
        surface->DrawDib(strip.data() + size_t(rows - 1) * size_t(stride), -stride, width, rows,
                         bits, bits == 8 ? colours : nullptr, height - done - rows);
        done += rows;
    }
    return surface;
}

struct LibFile::DecodedAhead {
    std::thread worker;
    std::vector<std::unique_ptr<Surface>> pictures; // by entry number - 1
    void Wait() {
        if (worker.joinable()) worker.join();
    }
    ~DecodedAhead() { Wait(); }
};

#if !defined(__EMSCRIPTEN__) // the browser build has no threads
namespace {
bool IsPictureName(const std::string& name) {
    const std::string upper = UpperCase(Trimmed(name));
    return upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".BMP") == 0;
}
} // namespace
#endif

void LibFile::DecodePicturesAhead() {
    decoded_.reset();
#if !defined(__EMSCRIPTEN__) // the browser build has no threads
    auto ahead = std::make_shared<DecodedAhead>();
    ahead->pictures.resize(directory_.size());
    // A copy of its own: the same open file, its own buffers.
    LibFile reader = *this;
    try {
        // The worker never outlives `ahead`, which waits for it when it goes.
        ahead->worker =
            std::thread([pictures = &ahead->pictures, reader = std::move(reader)]() mutable {
                int64_t budget = MaxDecodedAhead;
                std::vector<uint8_t> strip;
                for (size_t i = 0; i < reader.directory_.size(); ++i) {
                    const DirectoryEntry& entry = reader.directory_[i];
                    if (!IsPictureName(entry.name)) continue;
                    try {
                        std::unique_ptr<Surface> surface = reader.DecodeInStrips(entry, strip);
                        if (!surface) continue;
                        budget -= int64_t(surface->Width()) * surface->Height() * 2;
                        if (budget < 0) break;
                        (*pictures)[i] = std::move(surface);
                    } catch (...) {
                        // Left to the loader, which says what is wrong.
                    }
                }
            });
    } catch (const std::system_error&) {
        return; // no thread to be had: everything is decoded when asked for
    }
    decoded_ = std::move(ahead);
#endif
}

std::unique_ptr<Surface> LibFile::TakeDecoded(int32_t number) {
    if (!decoded_ || number < 1 || size_t(number) > decoded_->pictures.size()) return nullptr;
    decoded_->Wait();
    return std::move(decoded_->pictures[size_t(number) - 1]);
}

LibFile::BitmapRead LibFile::ReadPicture(int32_t number) {
    const BitmapRead read = ReadBitmap(filestart(number), filesize(number));
    if (read == BitmapRead::Decoded) {
        lastPicture_ = bufferPicture_ = number;
    } else if (read == BitmapRead::Unsupported) {
        host::MessageBox("Error", "Image format unsupported");
        // What is shown instead is the picture before, read again when it
        // was handed out decoded ahead.
        if (lastPicture_ != bufferPicture_ && lastPicture_ > 0 &&
            ReadBitmap(filestart(lastPicture_), filesize(lastPicture_)) == BitmapRead::Decoded)
            bufferPicture_ = lastPicture_;
    }
    return read;
}

int32_t LibFile::CreateSpriteFromLibrary(const std::string& fname, bool Mask, bool Visible,
                                         int32_t MaskColor, bool GetMaskFromPixel) {
    // The table grows even when the name turns out to be absent.
    lastSprite += 1;
    spriteTable.resize(size_t(lastSprite) + 1);
    const int32_t i = FindEntry(fname);
    if (i < 1) return 0;

    try {
        std::unique_ptr<Surface> surface = TakeDecoded(i);
        if (surface) {
            lastPicture_ = i;
        } else {
            const BitmapRead read = ReadPicture(i);
            if (read == BitmapRead::Damaged)
                throw PlatformError(DDERR_GENERIC, "The picture " + EntryName(fname) + " in " +
                                                       EscapedText(libname) + " is damaged.");
            // Its message box does not say which picture it was.
            if (read == BitmapRead::Unsupported)
                std::fprintf(
                    stderr,
                    "zorvane: the picture \"%s\" in %s is in a format the game cannot read\n",
                    EscapedText(Trimmed(fname)).c_str(), EscapedText(libname).c_str());
            surface = CreateSurface(static_cast<int16_t>(width_), static_cast<int16_t>(height_));
            DrawToDC(*surface);
        }
        if (GetMaskFromPixel) MaskColor = surface->GetPixel(0, 0);
        if (Mask) surface->SetColorKey(static_cast<uint16_t>(MaskColor));

        Sprite& sprite = spriteTable[lastSprite];
        sprite.width = surface->Width();
        sprite.height = surface->Height();
        sprite.rect = {0, 0, sprite.width, sprite.height};
        sprite.surface = std::move(surface);
        sprite.colorKeyed = Mask ? 1 : 0;
        sprite.visible = Visible ? 1 : 0;
    } catch (const PlatformError& e) {
        ErrorExit("Error", std::to_string(e.code) + ":" + GraphicsErrorText(e.code, e.description));
    }
    return lastSprite;
}

void LibFile::Draw2DC(Surface& lDC, const std::string& fname) {
    const int32_t i = FindEntry(fname);
    if (i < 1) return;
    if (ReadPicture(i) != BitmapRead::Damaged) DrawToDC(lDC);
}

// ---- waves ----

LibFile::WaveRead LibFile::ReadWave(int32_t start, int32_t size) {
    constexpr size_t FormatEnd = 36;
    const int fd = ReaderFd();
    if (fd < 0) return WaveRead::Unreadable;
    auto invalid = [] {
        host::MessageBox("Invalid Wave", "Invalid wave data.");
        return WaveRead::Invalid;
    };
    const int64_t length = FileLength(fd);
    const int64_t offset = int64_t(start) - 1;
    // The whole entry, and nothing after it: the search for the data chunk
    // stays inside it.
    if (start < 1 || size < 0 || offset + size > length) return invalid();
    std::vector<uint8_t> entry(static_cast<size_t>(size));
    if (!entry.empty() && !ReadAt(fd, offset, entry.data(), entry.size()))
        return WaveRead::Unreadable;
    if (entry.size() < FormatEnd) return invalid();

    size_t p = 0;
    while (p + 4 <= entry.size() && std::memcmp(entry.data() + p, "data", 4) != 0)
        ++p;
    if (p + 8 > entry.size()) return invalid();
    const int32_t dataSize = GetInt32(entry.data() + p + 4);
    if (dataSize < 0 || size_t(dataSize) > entry.size() - (p + 8)) return invalid();

    const uint8_t* fmt = entry.data() + 20;
    waveFormat_.formatTag = GetUint16(fmt);
    waveFormat_.channels = GetUint16(fmt + 2);
    waveFormat_.samplesPerSec = GetUint32(fmt + 4);
    waveFormat_.avgBytesPerSec = GetUint32(fmt + 8);
    waveFormat_.blockAlign = GetUint16(fmt + 12);
    waveFormat_.bitsPerSample = GetUint16(fmt + 14);
    waveDataSize_ = dataSize;
    waveData_.assign(entry.begin() + std::ptrdiff_t(p + 8),
                     entry.begin() + std::ptrdiff_t(p + 8) + dataSize);
    return WaveRead::Decoded;
}

void LibFile::CreateWaveBuffer(int& target) const {
    // A sound device refuses an empty buffer.
    if (waveDataSize_ <= 0) throw PlatformError(DDERR_INVALIDPARAMS, "no wave data to play");
    target = CreateSoundBuffer(waveFormat_, waveData_.data(), uint32_t(waveDataSize_));
}

SoundId LibFile::LoadSoundfromLib(const std::string& Filename) {
    const int32_t i = FindEntry(Filename);
    if (i < 1) return 0;
    lastSound += 1;
    soundBuffers.resize(size_t(lastSound) + 1, -1);
    std::string why;
    if (ReadWave(filestart(i), filesize(i)) == WaveRead::Unreadable) {
        why = "cannot read " + EscapedText(libname);
    } else {
        try {
            CreateWaveBuffer(soundBuffers[lastSound]);
            return lastSound;
        } catch (const PlatformError& e) {
            why = e.description;
        }
    }
    // Without its sounds the game cannot go on; nothing is shown, so say why
    // here before ending.
    std::fprintf(stderr, "zorvane: the sound \"%s\" cannot be loaded: %s\n",
                 EscapedText(Trimmed(Filename)).c_str(), why.c_str());
    EndProcess(1);
}

std::string LibraryPath() {
    return host::ExecutableFolder() + "/data.lib";
}

namespace {
std::unique_ptr<LibFile> keptGameLibrary;
}

void KeepGameLibrary(LibFile lib) {
    keptGameLibrary = std::make_unique<LibFile>(std::move(lib));
}

void DecodeGameLibraryAhead() {
    if (keptGameLibrary) keptGameLibrary->DecodePicturesAhead();
}

void CloseGameLibrary() {
    keptGameLibrary.reset();
}

void ReleaseGameLibraryBuffers() {
    if (keptGameLibrary) keptGameLibrary->ReleaseBuffers();
}

LibFile* GameLibrary(LibFile& own) {
    if (keptGameLibrary) return keptGameLibrary.get();
    return own.Openlib(LibraryPath()) ? &own : nullptr;
}
