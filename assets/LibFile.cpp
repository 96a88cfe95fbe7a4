#include "assets/LibFile.h"

#include "platform/DirectDraw.h"
#include "platform/ErrorHandler.h"
#include "platform/PlatformError.h"
#include "platform/Surface.h"
#include "platform/host/host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void FileFailure(const std::string& what, const std::string& path, int error) {
    std::string text = what + " " + path;
    if (error != 0) text += ": " + std::string(std::strerror(error));
    throw PlatformError(DDERR_GENERIC, text);
}

File OpenRead(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) FileFailure("cannot open", path, errno);
    return f;
}

int64_t FileLength(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(f);
    return length < 0 ? -1 : int64_t(length);
}

// Reads exactly `count` bytes from `offset`; false on a short read, so a
// truncated file never hands back undefined bytes.
bool ReadAt(std::FILE* f, int64_t offset, uint8_t* out, size_t count) {
    if (offset < 0 || offset > std::numeric_limits<long>::max()) return false;
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, f) == count;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    File f = OpenRead(path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(f.get())) FileFailure("cannot read", path, errno);
    return bytes;
}

// Writes the whole file beside its final place, then moves it there, so a
// failed write leaves the old file as it was.
void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".new";
    {
        File f(std::fopen(temporary.c_str(), "wb"));
        if (!f) FileFailure("cannot create", temporary, errno);
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
            FileFailure("cannot write", temporary, errno);
        if (std::fflush(f.get()) != 0) FileFailure("cannot write", temporary, errno);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        FileFailure("cannot replace", path, error);
    }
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

bool LibFile::FileExists(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return false;
    File f(std::fopen(path.c_str(), "rb"));
    return f != nullptr;
}

std::string LibFile::FileTitle(const std::string& path) {
    // Either separator counts, so a path written the Windows way still works;
    // a bare file name is its own title.
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return path;
    return path.substr(separator + 1);
}

int32_t LibFile::FindEntry(const std::string& fname) const {
    if (libname.empty()) return -1;
    const std::string wanted = UpperCase(Trimmed(fname));
    for (int32_t i = 1; i <= entryCount_; ++i)
        if (UpperCase(Trimmed(directory_[i - 1].name)) == wanted) return i;
    return -1;
}

bool LibFile::Openlib(const std::string& libn) {
    entryCount_ = 0;
    directory_.clear();
    if (!FileExists(libn)) {
        libname = libn;
        return true;
    }
    libname = "";
    File f(std::fopen(libn.c_str(), "rb"));
    if (!f) return false;
    const int64_t length = FileLength(f.get());
    uint8_t header[HeaderSize];
    if (length < HeaderSize || !ReadAt(f.get(), 0, header, HeaderSize)) return false;
    if (std::memcmp(header, Magic, 7) != 0) return false;
    const int32_t count = GetInt32(header + 9);
    // A negative count, or a directory longer than the file, is a damaged
    // archive: refusing it here keeps the allocation below bounded.
    if (count < 0 || HeaderSize + int64_t(EntrySize) * count > length) return false;
    std::vector<uint8_t> raw(size_t(count) * EntrySize);
    if (count > 0 && !ReadAt(f.get(), HeaderSize, raw.data(), raw.size())) return false;
    std::vector<DirectoryEntry> directory(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = raw.data() + size_t(i) * EntrySize;
        directory[i].name.assign(reinterpret_cast<const char*>(e), NameLength);
        directory[i].start = GetInt32(e + 12);
        directory[i].size = GetInt32(e + 16);
    }
    entryCount_ = count;
    directory_ = std::move(directory);
    libname = libn;
    return true;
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

// The stored bytes of entry `number`; an entry that does not lie wholly
// inside the archive file is damaged.
std::vector<uint8_t> LibFile::ReadEntry(int32_t number) const {
    const DirectoryEntry& entry = directory_[number - 1];
    File f = OpenRead(libname);
    const int64_t length = FileLength(f.get());
    const int64_t offset = int64_t(entry.start) - 1;
    if (entry.start < 1 || entry.size < 0 || offset + entry.size > length)
        throw PlatformError(DDERR_GENERIC, "entry \"" + Trimmed(entry.name) + "\" of " + libname +
                                               " runs past the end of the archive");
    std::vector<uint8_t> bytes(size_t(entry.size));
    if (!bytes.empty() && !ReadAt(f.get(), offset, bytes.data(), bytes.size()))
        FileFailure("cannot read", libname, errno);
    return bytes;
}

// Lays the entries out one after another behind the directory, each followed
// by its 0x00 byte: start(1) = 14 + 20n, start(i + 1) = start(i) + size(i) + 1.
void LibFile::LayOut(std::vector<DirectoryEntry>& directory) const {
    int64_t start = HeaderSize + 1 + int64_t(EntrySize) * int64_t(directory.size());
    for (DirectoryEntry& entry : directory) {
        if (start + entry.size > std::numeric_limits<int32_t>::max())
            throw PlatformError(DDERR_GENERIC, libname + " would grow beyond 2 GiB");
        entry.start = static_cast<int32_t>(start);
        start += int64_t(entry.size) + 1;
    }
}

// Rewrites the archive: header, `directory` (already laid out), then `data`
// (the data area, from start(1) on).
void LibFile::WriteArchive(const std::vector<DirectoryEntry>& directory,
                           const std::vector<uint8_t>& data) const {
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
    bytes.insert(bytes.end(), data.begin(), data.end());
    ReplaceFile(libname, bytes);
}

bool LibFile::AddFile(const std::string& Filename) {
    if (libname.empty() || !FileExists(Filename)) return false;
    const std::vector<uint8_t> added = ReadWholeFile(Filename);
    if (added.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw PlatformError(DDERR_GENERIC, Filename + " is too large for an archive");

    std::vector<DirectoryEntry> directory = directory_;
    directory.push_back({PaddedName(FileTitle(Filename)), 0, static_cast<int32_t>(added.size())});
    LayOut(directory);

    // The old data area moves 20 bytes towards the end, unchanged; the new
    // entry and its 0x00 byte go at its own start.
    std::vector<uint8_t> data;
    if (entryCount_ > 0) {
        const std::vector<uint8_t> old = ReadWholeFile(libname);
        const size_t oldFirst = HeaderSize + size_t(EntrySize) * size_t(entryCount_);
        if (old.size() > oldFirst) data.assign(old.begin() + std::ptrdiff_t(oldFirst), old.end());
    }
    const size_t at = size_t(directory.back().start - directory.front().start);
    if (data.size() < at + added.size() + 1) data.resize(at + added.size() + 1, 0x00);
    std::copy(added.begin(), added.end(), data.begin() + std::ptrdiff_t(at));
    data[at + added.size()] = 0x00;
    WriteArchive(directory, data);

    directory_ = std::move(directory);
    entryCount_ = static_cast<int32_t>(directory_.size());
    return true;
}

void LibFile::DeleteFile(const std::string& fname) {
    const int32_t k = FindEntry(fname);
    if (k < 1) return;
    // Work from the directory as it stands in the file.
    LibFile current;
    if (!current.Openlib(libname) || current.entryCount_ < k)
        throw PlatformError(DDERR_GENERIC, libname + " is not a valid archive");

    std::vector<DirectoryEntry> directory;
    std::vector<uint8_t> data;
    for (int32_t i = 1; i <= current.entryCount_; ++i) {
        if (i == k) continue;
        const std::vector<uint8_t> bytes = current.ReadEntry(i);
        data.insert(data.end(), bytes.begin(), bytes.end());
        data.push_back(0x00);
        directory.push_back(current.directory_[i - 1]);
    }
    LayOut(directory);
    WriteArchive(directory, data);
    directory_ = std::move(directory);
    entryCount_ = static_cast<int32_t>(directory_.size());
}

void LibFile::ExtractFile(const std::string& fname, const std::string& destination) {
    const int32_t i = FindEntry(fname);
    if (i < 1) return;
    const std::vector<uint8_t> bytes = ReadEntry(i);
    File out(std::fopen(destination.c_str(), "wb"));
    if (!out) FileFailure("cannot create", destination, errno);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
        FileFailure("cannot write", destination, errno);
    if (std::fflush(out.get()) != 0) FileFailure("cannot write", destination, errno);
}

// ---- bitmaps ----

int32_t LibFile::RowStride(int32_t width, int32_t bits) {
    if (bits == 8) return (width + 3) & ~3;
    if (bits == 24) return (3 * width + 3) & ~3;
    return 0;
}

LibFile::BitmapRead LibFile::ReadBitmap(int32_t start, int32_t size) {
    constexpr size_t FileHeaderSize = 14, InfoHeaderSize = 40, PaletteSize = 1024;
    File f(std::fopen(libname.c_str(), "rb"));
    if (!f || start < 1 || size < 0) return BitmapRead::Damaged;
    const int64_t length = FileLength(f.get());
    const int64_t offset = int64_t(start) - 1;
    // Nothing is read beyond the entry, nor beyond the file.
    const int64_t end = std::min<int64_t>(offset + size, length);
    int64_t at = offset;
    auto take = [&](uint8_t* out, size_t count) {
        if (at + int64_t(count) > end || !ReadAt(f.get(), at, out, count)) return false;
        at += int64_t(count);
        return true;
    };

    uint8_t headers[FileHeaderSize + InfoHeaderSize];
    if (!take(headers, sizeof headers)) return BitmapRead::Damaged;
    const uint8_t* info = headers + FileHeaderSize;
    const int32_t width = GetInt32(info + 4);
    const int32_t height = GetInt32(info + 8);
    const uint16_t bits = GetUint16(info + 14);
    const uint32_t sizeImage = GetUint32(info + 20);

    std::vector<uint32_t> palette;
    if (bits == 8) {
        uint8_t table[PaletteSize];
        if (!take(table, sizeof table)) return BitmapRead::Damaged;
        palette.resize(256);
        for (size_t i = 0; i < 256; ++i)
            palette[i] = GetUint32(table + 4 * i);
    } else if (bits != 24) {
        host::MessageBox("Error", "Image format unsupported");
        return BitmapRead::Unsupported;
    }

    if (width <= 0 || height <= 0 || width > MaxBitmapSide || height > MaxBitmapSide)
        return BitmapRead::Damaged;
    const int32_t stride = RowStride(width, bits);
    const int64_t rawSize = int64_t(stride) * height;
    if (sizeImage == 0 || sizeImage < rawSize || at + int64_t(sizeImage) > end)
        return BitmapRead::Damaged;
    std::vector<uint8_t> raw(sizeImage);
    if (!take(raw.data(), raw.size())) return BitmapRead::Damaged;

    // The rows are stored bottom-up; the buffer holds them top-down.
    const size_t rowBytes = bits == 8 ? size_t(width) : 3 * size_t(width);
    std::vector<uint8_t> pixels(size_t(rawSize), 0);
    for (int32_t k = 0; k < height; ++k)
        std::memcpy(pixels.data() + size_t(height - 1 - k) * stride,
                    raw.data() + size_t(k) * stride, rowBytes);

    width_ = width;
    height_ = height;
    bits_ = static_cast<uint8_t>(bits);
    palette_ = std::move(palette);
    pixels_ = std::move(pixels);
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
    dc.DrawDib(pixels_.data(), RowStride(width_, bits_), width_, height_, bits_,
               bits_ == 8 ? colours : nullptr);
}

int32_t LibFile::CreateSpriteFromLibrary(const std::string& fname, bool Mask, bool Visible,
                                         int32_t MaskColor, bool GetMaskFromPixel) {
    // The table grows even when the name turns out to be absent.
    lastSprite += 1;
    spriteTable.resize(size_t(lastSprite) + 1);
    const int32_t i = FindEntry(fname);
    if (i < 1) return 0;

    try {
        const BitmapRead read = ReadBitmap(filestart(i), filesize(i));
        if (read == BitmapRead::Damaged)
            throw PlatformError(DDERR_GENERIC, "The picture \"" + Trimmed(fname) + "\" in " +
                                                   libname + " is damaged.");
        // Its message box does not say which picture it was.
        if (read == BitmapRead::Unsupported)
            std::fprintf(stderr,
                         "zorvane: the picture \"%s\" in %s is in a format the game cannot read\n",
                         Trimmed(fname).c_str(), libname.c_str());
        std::unique_ptr<Surface> surface =
            CreateSurface(static_cast<int16_t>(width_), static_cast<int16_t>(height_));
        DrawToDC(*surface);
        if (GetMaskFromPixel) MaskColor = surface->GetPixel(0, 0);
        if (Mask) surface->SetColorKey(static_cast<uint16_t>(MaskColor));

        Sprite& sprite = spriteTable[lastSprite];
        sprite.surface = std::move(surface);
        sprite.colorKeyed = Mask ? 1 : 0;
        sprite.visible = Visible ? 1 : 0;
        sprite.rect = {0, 0, width_, height_};
        sprite.width = width_;
        sprite.height = height_;
    } catch (const PlatformError& e) {
        ErrorExit("Error", std::to_string(e.code) + ":" + GraphicsErrorText(e.code, e.description));
    }
    return lastSprite;
}

void LibFile::Draw2DC(Surface& lDC, const std::string& fname) {
    const int32_t i = FindEntry(fname);
    if (i < 1) return;
    if (ReadBitmap(filestart(i), filesize(i)) != BitmapRead::Damaged) DrawToDC(lDC);
}

// ---- waves ----

LibFile::WaveRead LibFile::ReadWave(int32_t start, int32_t size) {
    constexpr size_t FormatEnd = 36;
    File f(std::fopen(libname.c_str(), "rb"));
    if (!f) return WaveRead::Unreadable;
    auto invalid = [] {
        host::MessageBox("Invalid Wave", "Invalid wave data.");
        return WaveRead::Invalid;
    };
    const int64_t length = FileLength(f.get());
    const int64_t offset = int64_t(start) - 1;
    // The whole entry, and nothing after it: the search for the data chunk
    // stays inside it.
    if (start < 1 || size < 0 || offset + size > length) return invalid();
    std::vector<uint8_t> entry(static_cast<size_t>(size));
    if (!entry.empty() && !ReadAt(f.get(), offset, entry.data(), entry.size()))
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
        why = "cannot read " + libname;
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
                 Trimmed(Filename).c_str(), why.c_str());
    EndProcess(1);
}

std::string LibraryPath() {
    return host::ExecutableFolder() + "/data.lib";
}
