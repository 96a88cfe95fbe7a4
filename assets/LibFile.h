// LibFile: the "data.lib" archive of the game and the decoders that turn its
// entries into sprites and sound buffers.
//
// The archive is a 13-byte header ("KvarLib", 0x00, 0x01, the entry count),
// a directory of 20-byte entries (12-character name padded with spaces,
// 1-based start, size) and the entry bytes one after another, each followed
// by one 0x00 byte. All integers are 32-bit signed little-endian.
//
// An object keeps the file it opened for reading its entries until it opens
// another or goes; the game's start-up opens data.lib once (KeepGameLibrary)
// and every loader reads from that one object, each entry once.
#pragma once

#include "platform/Direct_Sound.h"
#include "platform/host/sound_format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Surface;
struct LockedFile;

class LibFile {
  public:
    // Path of the open archive; "" when none is open or the last open failed.
    std::string libname;

    // Opens an archive and reads its catalogue; a file that is not there at
    // all starts a new, empty archive in memory (nothing is written until
    // AddFile). False for a file that is not an archive (wrong magic, a
    // damaged count or a directory running past the end of the file), and
    // for one that cannot be read or is not a regular file (a FIFO or a
    // device is refused without waiting on it), or a link to nothing.
    bool Openlib(const std::string& libn);

    int32_t entries() const;
    // Entry number of a name (letter case and surrounding spaces ignored), or
    // -1 when absent.
    int32_t filenumber(const std::string& fname) const;
    // The stored values of entry `number` (1-based; the name keeps its
    // padding); "" or 0 for a number outside 1..entries().
    std::string Filename(int32_t number) const;
    int32_t filesize(int32_t number) const;
    int32_t filestart(int32_t number) const;

    // AddFile, AddFiles and DeleteFile rewrite the archive: under a lock that
    // keeps every other writer out, from the directory as it stands in the
    // file, into a temporary beside it that is flushed to the disk and renamed
    // over it. Every entry kept is copied from where the directory says it
    // lies, whatever order the file keeps them in; one that does not lie in
    // the data area or shares bytes with another is damage, refused before
    // anything is written. The archive keeps its mode (and owner where the
    // system lets us); a link to an archive stays a link and its target is
    // rewritten. An archive the player may not write (no write bit in its
    // mode, a read-only file system) is refused. Entries are copied in
    // bounded chunks. Any failure throws PlatformError and leaves the archive
    // and its folder as they were. Messages show names through EscapedText.

    // Appends the regular file at path `Filename` as a new last entry named
    // after the file (without its folder). False without an open archive or
    // when the file is missing or not a regular file. A file that would push
    // the archive beyond its 32-bit positions is refused before it is read.
    bool AddFile(const std::string& Filename);
    // Appends the files at `paths` in order in one rewrite: all of them, or
    // on any failure none. False (nothing added) as AddFile for any of them.
    bool AddFiles(const std::vector<std::string>& paths);
    // Removes an entry and compacts the archive; nothing happens for a name
    // not in it. The one removed may be damaged; the others must be sound.
    void DeleteFile(const std::string& fname);
    // Writes the bytes of an entry to `destination` through a temporary
    // beside it, renamed over it once whole, so a failure leaves what was
    // there; nothing happens for a name not in the archive. An existing
    // destination keeps its mode; one that is the archive itself (by any
    // name or link), or that may not be written, is refused. A link is
    // followed to the file it leads to, which is made when missing. A
    // destination that is no regular file (a terminal, a pipe) is written
    // straight; a FIFO with no reader is an error, not a wait. With
    // `plainFileOnly` a destination that is a link or not a regular file is
    // refused. An entry that runs past the end of the archive, or a
    // destination that cannot be written, throws PlatformError.
    void ExtractFile(const std::string& fname, const std::string& destination,
                     bool plainFileOnly = false);

    // Appends a Sprite to spriteTable from the bitmap entry `fname` and
    // returns its id; 0 (with one more empty, invisible record) when the name
    // is not in the archive. A bitmap that cannot be read, or a surface that
    // cannot be made, takes the error exit (the process ends).
    int32_t CreateSpriteFromLibrary(const std::string& fname, bool Mask, bool Visible,
                                    int32_t MaskColor, bool GetMaskFromPixel);
    // Draws the bitmap entry `fname` at (0, 0) of `lDC` at its own size;
    // nothing happens for a name not in the archive or a damaged bitmap.
    void Draw2DC(Surface& lDC, const std::string& fname);

    // Appends a sound buffer to the sound table from the wave entry
    // `Filename` and returns its id; 0 (and no new slot) when the name is not
    // in the archive. A sound that cannot be made ends the process.
    SoundId LoadSoundfromLib(const std::string& Filename);

    // The bytes of entry `number` (1-based) into `out`; false for a number
    // outside 1..entries() or an entry that does not lie wholly inside the
    // file.
    bool ReadEntry(int32_t number, std::vector<uint8_t>& out);
    // Lets the last picture and sound read go (as if none had been), and
    // the pictures decoded ahead that nobody took.
    void ReleaseBuffers();
    // Starts decoding every picture entry (a name ending in ".bmp") on a
    // thread of its own, up to MaxDecodedAhead bytes of pixels, for
    // CreateSpriteFromLibrary to hand out as if decoded then. Pictures it
    // cannot decode are left to CreateSpriteFromLibrary, messages and all.
    void DecodePicturesAhead();
    static constexpr int64_t MaxDecodedAhead = 32 << 20;

  private:
    // The file the catalogue was read from, kept for reading entries; shared
    // by copies of the object, closed with the last of them.
    struct Reader;
    std::shared_ptr<Reader> reader_;
    // Pictures decoded ahead on a thread of their own (DecodePicturesAhead),
    // each handed out once; none after a rewrite or another Openlib.
    struct DecodedAhead;
    std::shared_ptr<DecodedAhead> decoded_;
    std::unique_ptr<Surface> TakeDecoded(int32_t number);
    // The entry of the last picture decoded or handed out, and the entry
    // whose bytes the image buffer holds.
    int32_t lastPicture_ = 0, bufferPicture_ = 0;
    // Its descriptor, opened again after a rewrite; -1 when it cannot be.
    int ReaderFd();

    struct DirectoryEntry {
        std::string name; // 12 characters, padded with spaces
        int32_t start;    // 1-based position of the first byte
        int32_t size;
    };
    int32_t entryCount_ = 0;
    std::vector<DirectoryEntry> directory_; // directory_[i - 1] is entry i

    // The image buffer: the last decoded picture, its entry's bytes as read,
    // whose rows (RowStride(width_, bits_) bytes each) lie bottom-up from
    // rowsAt_. The next picture is read into readBuffer_ and swapped in once
    // it is whole.
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t bits_ = 0;
    std::vector<uint32_t> palette_; // 256 entries for 8-bit pictures, else empty
    std::vector<uint8_t> image_;
    size_t rowsAt_ = 0;
    std::vector<uint8_t> readBuffer_;

    // The wave buffer: the last read sound.
    host::WaveFormat waveFormat_{};
    int32_t waveDataSize_ = 0;
    std::vector<uint8_t> waveData_;

    static std::string FileTitle(const std::string& path);
    int32_t FindEntry(const std::string& fname) const;

    enum class BitmapRead { Decoded, Unsupported, Damaged };
    BitmapRead ReadBitmap(int32_t start, int32_t size);
    // The picture ReadBitmap and DrawToDC would make of the entry, read a
    // strip of rows at a time through `strip` straight into its surface (no
    // buffer of the whole entry); null for one they would not decode.
    std::unique_ptr<Surface> DecodeInStrips(const DirectoryEntry& entry,
                                            std::vector<uint8_t>& strip);
    // Entry `number` read into the image buffer for a loader; one the game
    // cannot read gets its message box and leaves the picture before in the
    // buffer.
    BitmapRead ReadPicture(int32_t number);
    static int32_t RowStride(int32_t width, int32_t bits);
    void DrawToDC(Surface& dc) const;

    enum class WaveRead { Decoded, Invalid, Unreadable };
    WaveRead ReadWave(int32_t start, int32_t size);
    void CreateWaveBuffer(int& target) const;

    static int32_t FindIn(const std::vector<DirectoryEntry>& directory, const std::string& fname);
    static bool ReadCatalogue(int fd, std::vector<DirectoryEntry>& directory);
    void CheckInside(const DirectoryEntry& entry, int64_t length) const;
    void CheckKept(const std::vector<DirectoryEntry>& kept, size_t count, int64_t length) const;
    void LayOut(std::vector<DirectoryEntry>& directory) const;
    void OpenForRewrite(const std::string& target, LockedFile& file,
                        std::vector<DirectoryEntry>& directory) const;
    void WriteDirectory(int fd, const std::vector<DirectoryEntry>& directory) const;
};

// Full path of the game's archive: the executable's folder + "/data.lib".
std::string LibraryPath();

// The game's archive as the start-up opened it, kept for the run so that the
// loaders share one open file (and what the game shows is what was loaded).
void KeepGameLibrary(LibFile lib);
// The kept archive's pictures decoded ahead on a thread of their own, from
// here until the sprites are loaded. Started once the display is open, not
// before: the display's start reads the window system's keyboard tables a
// character at a time, which the C library does far slower (locking each
// read) once the process has a second thread.
void DecodeGameLibraryAhead();
// The archive the loaders read: the kept one, or else `own` opened from
// LibraryPath() for this one loader; null when that cannot be opened.
LibFile* GameLibrary(LibFile& own);
// Once everything is loaded: the kept archive lets the buffers of its last
// picture and sound go; its file stays open.
void ReleaseGameLibraryBuffers();
// The kept archive closed: the loaders open their own again.
void CloseGameLibrary();
