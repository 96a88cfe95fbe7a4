// The archive layout, lookups, adding, deleting and extracting.
#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace fixtures;

namespace {

// One file to be put into an archive. The same value serves as input to Build and as the expected
// entry in ExpectLayout, so name is the name on disk before the archive cuts or pads it.
struct Source {
    std::string name;
    Bytes bytes;
};

// Gives each test its own empty folder and an archive path in it that does not exist yet. Build
// goes through LibFile, while ExpectLayout reads the raw bytes without it, so a mistake shared by
// LibFile's writer and reader still shows.
class LibFileCatalogue : public testing::Test {
  protected:
    TempDir dir;
    // Must stay declared after dir: members are initialised in declaration order, and this path is
    // made from the folder.
    std::string archive = dir / "data.lib";

    // Builds an archive from files written into the temporary folder.
    void Build(const std::vector<Source>& sources) {
        // Closed over by Build alone, so a test that opens the archive afterwards gets its
        // catalogue from the file. An archive already at the path is added to, not replaced. A
        // failed ASSERT here leaves only Build, and the calling test runs on.
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        for (const Source& s : sources) {
            WriteFile(dir / s.name, s.bytes);
            ASSERT_TRUE(lib.AddFile(dir / s.name));
        }
    }

    // Checks the whole file against the layout rule for `expected`, in order.
    void ExpectLayout(const std::vector<Source>& expected) {
        // The layout is a 13-byte header, a 20-byte directory record for each entry, then each
        // entry's bytes followed by one 0x00, with no gaps.
        const Bytes file = ReadFile(archive);
        const size_t n = expected.size();
        ASSERT_GE(file.size(), 13u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 7), "KvarLib");
        EXPECT_EQ(file[7], 0x00);
        EXPECT_EQ(file[8], 0x01);
        EXPECT_EQ(Get32(file, 9), int32_t(n));
        // Starts in the directory count from 1, hence 14 and not 13; the file offset is start - 1.
        // With three entries the first start is 14 + 60 = 74, which is offset 73.
        size_t start = 14 + 20 * n;
        for (size_t i = 0; i < n; ++i) {
            // A record holds the name in 12 bytes, the start at +12 and the size at +16, both
            // little-endian. Record 1 (the second) begins at 13 + 20 = 33.
            const size_t e = 13 + 20 * i;
            std::string name = expected[i].name.substr(0, 12);
            name.resize(12, ' ');
            EXPECT_EQ(std::string(file.begin() + e, file.begin() + e + 12), name);
            EXPECT_EQ(Get32(file, e + 12), int32_t(start)) << "start of " << name;
            EXPECT_EQ(Get32(file, e + 16), int32_t(expected[i].bytes.size()));
            // The extra 1 is the closing 0x00, so this bound covers both the range compared next
            // and the single byte read after it.
            ASSERT_LE(start - 1 + expected[i].bytes.size() + 1, file.size());
            EXPECT_EQ(Bytes(file.begin() + start - 1,
                            file.begin() + start - 1 + expected[i].bytes.size()),
                      expected[i].bytes)
                << "bytes of " << name;
            EXPECT_EQ(file[start - 1 + expected[i].bytes.size()], 0x00) << "after " << name;
            start += expected[i].bytes.size() + 1;
        }
        // An empty archive still carries one 20-byte record, so it is 13 + 20 = 33 bytes.
        // Otherwise start is now one past the last byte counted from 1, and start - 1 is the
        // length; trailing bytes would fail here.
        EXPECT_EQ(file.size(), n == 0 ? 33u : start - 1);
    }
};

// The byte ranges 1 to 10, 50 to 69 and 100 to 129 do not meet, so bytes taken from the wrong
// entry cannot compare equal.
const std::vector<Source> ThreeFiles = {
    {"a.bin", Pattern(10, 1)}, {"b.bin", Pattern(20, 50)}, {"c.bin", Pattern(30, 100)}};

// The size is 13 for the header, 60 for the directory and 11 + 21 + 31 for the entries with their
// closing zeros: 136.
TEST_F(LibFileCatalogue, ThreeFilesMakeThe136ByteArchive) {
    Build(ThreeFiles);
    EXPECT_EQ(ReadFile(archive).size(), 136u);
    ExpectLayout(ThreeFiles);

    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_EQ(lib.libname, archive);
    ASSERT_EQ(lib.entries(), 3);
    // Each start is the one before plus its size and the closing zero: 74 + 11 = 85, 85 + 21 =
    // 106.
    const int32_t starts[] = {74, 85, 106}, sizes[] = {10, 20, 30};
    // Entry numbers count from 1, the arrays from 0.
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(lib.filestart(i), starts[i - 1]);
        EXPECT_EQ(lib.filesize(i), sizes[i - 1]);
    }
    EXPECT_EQ(lib.Filename(2), "b.bin       ");
}

TEST_F(LibFileCatalogue, NumbersOutsideTheDirectoryAnswerNothing) {
    Build(ThreeFiles);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    // Entries run from 1 to 3, so 0 and 4 are the nearest numbers outside on either side.
    for (int32_t number : {-1, 0, 4}) {
        EXPECT_EQ(lib.filestart(number), 0) << number;
        EXPECT_EQ(lib.filesize(number), 0) << number;
        EXPECT_EQ(lib.Filename(number), "") << number;
    }
}

TEST_F(LibFileCatalogue, LookupsIgnoreCaseAndPadding) {
    // Names differing only in case may both be stored; a lookup answers with the earlier one, so
    // the third entry is out of reach by name.
    Build({{"a.bin", Pattern(3, 0)}, {"Ship.BMP", Pattern(4, 0)}, {"ship.bmp", Pattern(5, 0)}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    const struct {
        const char* query;
        int32_t number;
    } cases[] = {
        {"a.bin", 1},     {"A.BIN", 1}, {"  a.bin  ", 1}, {"ship.bmp", 2}, // first of equals
        {"SHIP.BMP ", 2}, {"a.bi", -1}, {"a.bin.", -1},   {"", -1},        {"missing.x", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib.filenumber(c.query), c.number) << '"' << c.query << '"';
}

TEST_F(LibFileCatalogue, NamesAreTheFileTitleCutTo12Characters) {
    // A name written the Windows way is cut at its last backslash as well.
    const std::string windowsStyle = "folder\\x.bin";
    // The long name is cut to its first 12 characters, extension included. A lookup does not cut
    // its query the same way, so the full name finds nothing and only the stored form does.
    Build({{"averylongfilename.bin", Pattern(4, 9)}, {windowsStyle, Pattern(2, 7)}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_EQ(lib.Filename(1), "averylongfil");
    EXPECT_EQ(lib.filenumber("averylongfilename.bin"), -1);
    EXPECT_EQ(lib.filenumber("averylongfil"), 1);
    EXPECT_EQ(lib.Filename(2), "x.bin       ");
}

TEST_F(LibFileCatalogue, ABareFileNameKeepsItsWholeName) {
    WriteFile(dir / "bare.bin", Pattern(6, 3));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    LibFile lib;
    ASSERT_TRUE(lib.Openlib("data.lib"));
    // The result is kept and checked after the working directory is put back, since that directory
    // belongs to the whole process and a failed ASSERT would return first.
    const bool added = lib.AddFile("bare.bin");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(added);
    EXPECT_EQ(lib.filenumber("bare.bin"), 1);
    ExpectLayout({{"bare.bin", Pattern(6, 3)}});
}

TEST_F(LibFileCatalogue, DeletingKeepsEveryOtherEntryIntact) {
    // Every position is deleted in turn. Without a.bin the directory shrinks by 20 bytes and the
    // rest start at 74, 95 and 97, so kept entries need new starts as well as moved bytes.
    const std::vector<Source> four = {{"a.bin", Pattern(10, 1)},
                                      {"b.bin", Pattern(20, 50)},
                                      {"c.bin", Pattern(1, 100)},
                                      {"d.bin", Pattern(30, 200)}};
    for (size_t victim = 0; victim < four.size(); ++victim) {
        SCOPED_TRACE("deleting " + four[victim].name);
        // Without this, Build would add four more entries to the archive left by the previous
        // round.
        std::filesystem::remove(archive);
        Build(four);
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        lib.DeleteFile(four[victim].name);
        std::vector<Source> rest = four;
        rest.erase(rest.begin() + std::ptrdiff_t(victim));
        ExpectLayout(rest);
        // The object's catalogue follows the file.
        ASSERT_EQ(lib.entries(), 3);
        // Reads its catalogue from the file, to compare with the one lib holds in memory after the
        // delete.
        LibFile reopened;
        ASSERT_TRUE(reopened.Openlib(archive));
        for (int32_t i = 1; i <= 3; ++i) {
            EXPECT_EQ(lib.Filename(i), reopened.Filename(i));
            EXPECT_EQ(lib.filestart(i), reopened.filestart(i));
            EXPECT_EQ(lib.filesize(i), reopened.filesize(i));
        }
    }
}

TEST_F(LibFileCatalogue, DeletingTheOnlyEntryLeavesAnEmpty33ByteArchive) {
    Build({{"only.bin", Pattern(8, 1)}});
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    lib.DeleteFile("ONLY.BIN");
    EXPECT_EQ(lib.entries(), 0);
    const Bytes file = ReadFile(archive);
    ASSERT_EQ(file.size(), 33u);
    EXPECT_EQ(Get32(file, 9), 0);
    // The one record left is blank, all zeros.
    EXPECT_EQ(Bytes(file.begin() + 13, file.end()), Bytes(20, 0x00));

    LibFile reopened;
    ASSERT_TRUE(reopened.Openlib(archive));
    EXPECT_EQ(reopened.entries(), 0);
    WriteFile(dir / "next.bin", Pattern(5, 40));
    ASSERT_TRUE(reopened.AddFile(dir / "next.bin"));
    // The new entry takes over the blank record instead of following it: 14 + 20 = 34, as in an
    // archive that never held anything else.
    EXPECT_EQ(reopened.filestart(1), 34);
    ExpectLayout({{"next.bin", Pattern(5, 40)}});
}

TEST_F(LibFileCatalogue, DeletingAMissingNameChangesNothing) {
    Build(ThreeFiles);
    const Bytes before = ReadFile(archive);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    lib.DeleteFile("nothere.bin");
    EXPECT_EQ(ReadFile(archive), before);
    EXPECT_EQ(lib.entries(), 3);
}

TEST_F(LibFileCatalogue, ExtractReproducesTheEntryAndReplacesALongerFile) {
    Build(ThreeFiles);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    const std::string out = dir / "out.bin";
    // Longer than the 20-byte entry, so a tail left from the old file would make the comparison
    // fail.
    WriteFile(out, Pattern(100, 0xEE));
    lib.ExtractFile("b.bin", out);
    EXPECT_EQ(ReadFile(out), ThreeFiles[1].bytes);

    lib.ExtractFile("nothere.bin", dir / "never.bin");
    EXPECT_FALSE(std::filesystem::exists(dir / "never.bin"));
}

TEST_F(LibFileCatalogue, AMissingArchiveStartsEmptyAndWritesNothingUntilAnAdd) {
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_EQ(lib.libname, archive);
    EXPECT_EQ(lib.entries(), 0);
    EXPECT_FALSE(std::filesystem::exists(archive));
    // A source that cannot be found gives false without creating the archive.
    EXPECT_FALSE(lib.AddFile(dir / "missing.bin"));
    EXPECT_FALSE(std::filesystem::exists(archive));
}

TEST_F(LibFileCatalogue, DamagedArchivesDoNotOpen) {
    Build(ThreeFiles);
    const Bytes good = ReadFile(archive);
    // Copies the good archive and overwrites the little-endian count in bytes 9 to 12.
    auto withCount = [&](int32_t count) {
        Bytes b = good;
        for (int k = 0; k < 4; ++k)
            b[9 + k] = uint8_t(uint32_t(count) >> (8 * k));
        return b;
    };
    Bytes wrongMagic = good;
    wrongMagic[3] = 'l';
    // The count of 7 is the smallest that fails: its directory ends at 13 + 140 = 153, past the
    // 136 bytes, whereas 6 would end at 133. An empty file is refused, though a missing one opens
    // as an empty archive.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", wrongMagic},
        {"negative count", withCount(-1)},
        {"most negative count", withCount(INT32_MIN)},
        {"directory past the end of the file", withCount(7)},
        {"count far beyond the file", withCount(INT32_MAX)},
        {"header cut short", Bytes(good.begin(), good.begin() + 11)},
        {"empty file", Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(archive, c.bytes);
        LibFile lib;
        EXPECT_FALSE(lib.Openlib(archive));
        // A refused archive leaves the object with no name and no entries, and an add then returns
        // false, so the damaged file is not overwritten.
        EXPECT_EQ(lib.libname, "");
        EXPECT_EQ(lib.entries(), 0);
        EXPECT_EQ(lib.filenumber("a.bin"), -1);
        WriteFile(dir / "new.bin", Pattern(3, 3));
        EXPECT_FALSE(lib.AddFile(dir / "new.bin"));
        EXPECT_EQ(ReadFile(archive), c.bytes);
    }
}

TEST_F(LibFileCatalogue, AnEntryCutOffByTheEndOfTheFileIsDamaged) {
    Build(ThreeFiles);
    // c.bin's bytes lie at offsets 105 to 134, so 15 of its 30 remain. The directory is still
    // complete, which is why opening succeeds and the damage shows only when the entry is read.
    std::filesystem::resize_file(archive, 120); // c.bin loses its tail
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    const std::string out = dir / "out.bin";
    EXPECT_THROW(lib.ExtractFile("c.bin", out), PlatformError);
    EXPECT_FALSE(std::filesystem::exists(out));
    lib.ExtractFile("a.bin", out);
    EXPECT_EQ(ReadFile(out), ThreeFiles[0].bytes);

    // Deleting needs every kept entry: the archive stays as it was.
    const Bytes before = ReadFile(archive);
    EXPECT_THROW(lib.DeleteFile("a.bin"), PlatformError);
    EXPECT_EQ(ReadFile(archive), before);
}

// Archives whose data area is not in directory order, or has room between
// entries: a rewrite takes each entry from where the directory says it lies.
TEST_F(LibFileCatalogue, ARewriteTakesEveryEntryFromWhereTheDirectorySaysItLies) {
    const std::vector<HandEntry> entries = {
        {"a.bin", Pattern(10, 1)}, {"b.bin", Pattern(25, 50)}, {"c.bin", Pattern(4, 100)}};
    // In the reverse case c.bin starts at 74, b.bin at 79 and a.bin at 105, so starts fall while
    // directory numbers rise.
    const struct {
        const char* what;
        std::vector<size_t> stored;
        size_t gap;
    } cases[] = {
        {"stored in reverse order", {2, 1, 0}, 0},
        {"a gap before every entry", {0, 1, 2}, 7},
        {"a long entry where a short one's gap is", {0, 2, 1}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(archive, HandArchive(entries, c.stored, c.gap));
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        WriteFile(dir / "d.bin", Pattern(6, 200));
        // An entry of no bytes still gets a record and its closing zero.
        WriteFile(dir / "e.bin", {});
        ASSERT_TRUE(lib.AddFiles({dir / "d.bin", dir / "e.bin"}));
        ExpectLayout({{"a.bin", entries[0].bytes},
                      {"b.bin", entries[1].bytes},
                      {"c.bin", entries[2].bytes},
                      {"d.bin", Pattern(6, 200)},
                      {"e.bin", {}}});

        WriteFile(archive, HandArchive(entries, c.stored, c.gap));
        // The file was replaced behind the object, so it is opened again to drop the old
        // catalogue.
        ASSERT_TRUE(lib.Openlib(archive));
        lib.DeleteFile("b.bin");
        ExpectLayout({{"a.bin", entries[0].bytes}, {"c.bin", entries[2].bytes}});
    }
}

TEST_F(LibFileCatalogue, ADirectoryWhoseEntriesOverlapIsRefusedBeforeAnythingIsWritten) {
    // Normally the starts are 74, 85 and 106. Start 79 falls within a.bin's 74 to 83, 85 is
    // b.bin's own start, and 20 lies in the directory, which covers 14 to 73.
    const struct {
        const char* what;
        int entry;     // 0-based entry whose start is moved
        int32_t start; // to here
        const char* named;
        const char* other; // an entry not at fault
    } cases[] = {
        {"b.bin starts inside a.bin", 1, 79, "\"a.bin\" and \"b.bin\"", "c.bin"},
        {"c.bin shares b.bin's bytes", 2, 85, "\"b.bin\" and \"c.bin\"", "a.bin"},
        {"a.bin starts inside the directory", 0, 20, "\"a.bin\"", "c.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(archive);
        Build(ThreeFiles);
        Bytes bytes = ReadFile(archive);
        for (int k = 0; k < 4; ++k)
            bytes[13 + 20 * c.entry + 12 + k] = uint8_t(uint32_t(c.start) >> (8 * k));
        WriteFile(archive, bytes);

        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        WriteFile(dir / "d.bin", Pattern(5, 9));
        // First an add, then a delete of an entry not at fault. Both keep the bad entry, so both
        // must throw and name it.
        for (int deleting = 0; deleting < 2; ++deleting) {
            try {
                deleting ? lib.DeleteFile(c.other) : (void)lib.AddFile(dir / "d.bin");
                ADD_FAILURE() << "rewritten";
            } catch (const PlatformError& e) {
                EXPECT_NE(e.description.find(c.named), std::string::npos) << e.description;
            }
        }
        EXPECT_EQ(ReadFile(archive), bytes);
        // The refusal must also leave no temporary file of a rewrite behind.
        EXPECT_TRUE(Temporaries(dir.path()).empty());

        // Deleting the entry at fault leaves the others whole.
        lib.DeleteFile(ThreeFiles[size_t(c.entry)].name);
        std::vector<Source> kept = ThreeFiles;
        kept.erase(kept.begin() + c.entry);
        ExpectLayout(kept);
    }
}

TEST(LibraryPath, IsBesideTheExecutable) {
    const std::string path = LibraryPath();
    // Keeps the subtraction below from wrapping, and requires something before the slash.
    ASSERT_GT(path.size(), 9u);
    EXPECT_EQ(path.substr(path.size() - 9), "/data.lib");
}

} // namespace
