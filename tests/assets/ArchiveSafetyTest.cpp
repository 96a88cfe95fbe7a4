// Archives on hostile ground: files that are not regular files, links,
// read-only and oddly moded archives, writes that fail halfway, temporaries
// left by a killed run, damaged entries, destinations that lead elsewhere.
#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "assets/SafeFile.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Drives LibFile and the helpers behind its rewrites against a real folder holding FIFOs, links,
// tight modes, full disks and damaged bytes. The fixture owns a temporary folder and the path of
// one archive in it; a test builds the archive, spoils the folder or the bytes, then acts through
// a LibFile and reads the outcome back from the disk. Refusals come in two kinds: false when an
// archive or a source cannot be read, PlatformError when a rewrite or an extraction cannot be
// done.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Ends the test process if a call that must never wait does; cancelled when
// the fixture goes.
struct NoWaitingLongerThan {
    // SIGALRM kills the process by default, so a blocked open() ends the run instead of hanging
    // it. A process has a single alarm, so a second guard would replace the first one's time.
    explicit NoWaitingLongerThan(unsigned seconds) { ::alarm(seconds); }
    ~NoWaitingLongerThan() { ::alarm(0); }
};

class ArchiveSafety : public testing::Test {
  protected:
    TempDir dir;
    std::string archive = dir / "data.lib";

    // Packs the files in the given order, which fixes their entry numbers. Openlib accepts a
    // missing path and the first AddFile creates the file; an archive already there is added to,
    // so repeated builds remove it first.
    void Build(std::initializer_list<std::pair<const char*, Bytes>> files) {
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        for (const auto& [name, bytes] : files) {
            WriteFile(dir / name, bytes);
            ASSERT_TRUE(lib.AddFile(dir / name));
            fs::remove(dir / name);
        }
    }
    // The entries hold 1..10, 50..69 and 100..129, so bytes taken from the wrong one show. The
    // archive is 136 bytes: 13 of header, 3 * 20 of directory, then 11 + 21 + 31 of data, a zero
    // byte following each entry.
    void BuildThree() {
        Build({{"a.bin", Pattern(10, 1)}, {"b.bin", Pattern(20, 50)}, {"c.bin", Pattern(30, 100)}});
    }
    // Overwrites four bytes in place, lowest first; b must reach at least at + 4. -7 becomes F9 FF
    // FF FF.
    void Put32At(Bytes& b, size_t at, int32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = uint8_t(uint32_t(v) >> (8 * k));
    }
};

// Opening a FIFO for reading waits for a writer, and /dev/zero has no end, so Openlib has to judge
// the kind of file before reading it.
TEST_F(ArchiveSafety, WhatIsNotARegularReadableFileIsNoArchive) {
    NoWaitingLongerThan guard(20);
    BuildThree();
    ASSERT_EQ(::mkfifo((dir / "fifo.lib").c_str(), 0644), 0);
    fs::create_directories(dir / "folder.lib");
    fs::create_symlink(dir / "nothing.lib", dir / "dangling.lib");
    fs::create_symlink(dir / "loop.lib", dir / "loop.lib");
    fs::create_symlink(archive, dir / "link.lib");
    WriteFile(dir / "plain.bin", Pattern(4, 1));
    // What separates a refusal from a new archive is whether something stands at the path. A
    // dangling link counts as something, so it is refused although its target is missing.
    const struct {
        std::string path;
        bool opens;
        int32_t entries;
    } cases[] = {
        {dir / "fifo.lib", false, 0},
        {"/dev/zero", false, 0},
        {dir / "folder.lib", false, 0},
        {dir / "dangling.lib", false, 0},
        {dir / "loop.lib", false, 0},
        {dir / "link.lib", true, 3},          // a link to an archive is the archive
        {dir / "missing.lib", true, 0},       // not there at all: a new archive
        {dir / "plain.bin/x.lib", true, 0},   // under a file: not there either
        {dir / "no/such/folder.lib", true, 0} //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LibFile lib;
        EXPECT_EQ(lib.Openlib(c.path), c.opens);
        EXPECT_EQ(lib.entries(), c.entries);
        EXPECT_EQ(lib.libname, c.opens ? c.path : "");
    }
    // Adding a FIFO or a device reads nothing and changes nothing.
    const Bytes before = ReadFile(archive);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_FALSE(lib.AddFile(dir / "fifo.lib"));
    EXPECT_FALSE(lib.AddFile("/dev/zero"));
    EXPECT_EQ(ReadFile(archive), before);
}

TEST_F(ArchiveSafety, AnUnreadableArchiveIsNeverTakenForAMissingOne) {
    if (Root()) GTEST_SKIP() << "root reads a file of mode 0200";
    BuildThree();
    fs::permissions(archive, fs::perms::owner_write);
    LibFile lib;
    EXPECT_FALSE(lib.Openlib(archive));
    WriteFile(dir / "new.bin", Pattern(3, 3));
    EXPECT_FALSE(lib.AddFile(dir / "new.bin"));
    // Reading must be allowed again before the size check. Had the add started a new archive with
    // new.bin alone, it would be 13 + 20 + 3 + 1 = 37 bytes.
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(archive).size(), 136u);
}

// A rewrite puts a new file in the archive's place, so the mode has to be carried over on purpose.
// 0666 shows it: under the common umask of 022 a created file would end up 0644.
TEST_F(ArchiveSafety, ARewriteKeepsTheModeAndRefusesAReadOnlyArchive) {
    for (const mode_t mode : {0600, 0640, 0604, 0666}) {
        SCOPED_TRACE(mode);
        fs::remove(archive);
        BuildThree();
        ASSERT_EQ(::chmod(archive.c_str(), mode), 0);
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        WriteFile(dir / "d.bin", Pattern(5, 7));
        ASSERT_TRUE(lib.AddFile(dir / "d.bin"));
        EXPECT_EQ(ModeOf(archive), mode);
        lib.DeleteFile("a.bin");
        EXPECT_EQ(ModeOf(archive), mode);
        EXPECT_EQ(lib.entries(), 3);
    }
    // Marked read-only: refused whoever runs it, the file as it was.
    fs::remove(archive);
    BuildThree();
    // Renaming over a file needs write permission on its folder, not on the file, and root passes
    // mode checks, so the refusal has to come from looking at the write bits.
    ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
    const Bytes before = ReadFile(archive);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    WriteFile(dir / "d.bin", Pattern(5, 7));
    EXPECT_THROW(lib.AddFile(dir / "d.bin"), PlatformError);
    EXPECT_THROW(lib.DeleteFile("a.bin"), PlatformError);
    EXPECT_EQ(ReadFile(archive), before);
    EXPECT_EQ(ModeOf(archive), 0444u);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
}

TEST_F(ArchiveSafety, ARewriteKeepsTheOwnerWhereItCan) {
    if (!Root()) GTEST_SKIP() << "only root can give a file to another user";
    BuildThree();
    ASSERT_EQ(::chown(archive.c_str(), 1234, 2345), 0);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    WriteFile(dir / "d.bin", Pattern(5, 7));
    ASSERT_TRUE(lib.AddFile(dir / "d.bin"));
    struct stat st {};
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
}

// Renaming a temporary onto the link would replace the link and leave its target stale, so the
// rewrite has to work on the resolved path.
TEST_F(ArchiveSafety, ALinkedArchiveStaysALinkAndItsTargetIsRewritten) {
    fs::create_directories(dir / "real");
    const std::string target = dir / "real/data.lib";
    {
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(target));
        WriteFile(dir / "a.bin", Pattern(10, 1));
        ASSERT_TRUE(lib.AddFile(dir / "a.bin"));
    }
    fs::create_symlink("real/data.lib", archive);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    WriteFile(dir / "b.bin", Pattern(20, 2));
    ASSERT_TRUE(lib.AddFile(dir / "b.bin"));
    ASSERT_TRUE(fs::is_symlink(archive));
    EXPECT_EQ(fs::read_symlink(archive), "real/data.lib");
    // Header 13, directory 2 * 20, then 10 and 20 bytes with a zero after each: 85. Without a.bin
    // it is 13 + 20 + 21 = 54.
    EXPECT_EQ(ReadFile(target).size(), 13u + 40 + 11 + 21);
    lib.DeleteFile("a.bin");
    ASSERT_TRUE(fs::is_symlink(archive));
    EXPECT_EQ(ReadFile(target).size(), 33u + 21);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
    EXPECT_TRUE(Temporaries(dir / "real").empty());
}

// Writing through a planted link would change victim. The second link has the six-character ending
// of a real temporary, so clearing away leftovers must pass over links too.
TEST_F(ArchiveSafety, PlantedFilesBesideTheArchiveAreNeitherFollowedNorWritten) {
    BuildThree();
    // Where a rewrite once wrote (a fixed name) and names shaped like ours.
    WriteFile(dir / "victim", Pattern(7, 7));
    fs::create_symlink(dir / "victim", dir / "data.lib.new");
    fs::create_symlink(dir / "victim", dir / "data.lib.zorvane-AbC123");
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    WriteFile(dir / "d.bin", Pattern(5, 7));
    ASSERT_TRUE(lib.AddFile(dir / "d.bin"));
    lib.DeleteFile("b.bin");
    EXPECT_EQ(ReadFile(dir / "victim"), Pattern(7, 7));
    EXPECT_TRUE(fs::is_symlink(dir / "data.lib.new"));
    EXPECT_TRUE(fs::is_symlink(dir / "data.lib.zorvane-AbC123"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(archive)));
    EXPECT_EQ(lib.entries(), 3);
}

TEST_F(ArchiveSafety, TemporariesOfAKilledRunGoAtTheNextRewrite) {
    BuildThree();
    WriteFile(dir / "data.lib.zorvane-Dead01", Pattern(50, 1)); // its writer is gone
    WriteFile(dir / "data.lib.zorvane-Alive1", Pattern(50, 2)); // its writer holds it
    WriteFile(dir / "data.lib.zorvane-toolong", Pattern(5, 3)); // not a name of ours
    WriteFile(dir / "other.lib.zorvane-Dead02", Pattern(5, 4)); // another archive's
    const int alive = ::open((dir / "data.lib.zorvane-Alive1").c_str(), O_RDONLY);
    ASSERT_GE(alive, 0);
    // flock belongs to the open file description, so this lock also conflicts with a second open
    // in the same process. The descriptor stays open across DeleteFile, since closing it would
    // drop the lock.
    ASSERT_EQ(::flock(alive, LOCK_EX), 0);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    lib.DeleteFile("c.bin");
    ::close(alive);
    EXPECT_FALSE(fs::exists(dir / "data.lib.zorvane-Dead01"));
    EXPECT_TRUE(fs::exists(dir / "data.lib.zorvane-Alive1"));
    EXPECT_TRUE(fs::exists(dir / "data.lib.zorvane-toolong"));
    EXPECT_TRUE(fs::exists(dir / "other.lib.zorvane-Dead02"));
}

// Adding second.bin needs 13 + 40 + 40961 + 61441 = 102455 bytes, beyond both the 64 KiB limit and
// the 96 KiB disk, while the first archive of 40994 fits either. The sources lie outside the small
// disk and are written before the limit applies.
TEST_F(ArchiveSafety, AWriteThatFailsHalfwayLeavesTheArchiveAndNoTemporary) {
    // A file-size limit makes the temporary's writes fail past 64 KiB, for
    // any user; a full disk needs root to mount one.
    struct Case {
        const char* what;
        bool needsRoot;
    };
    for (const Case& c : {Case{"file size limit", false}, Case{"full disk", true}}) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !Root()) continue;
        const std::string folder = dir / c.what;
        fs::create_directories(folder);
        std::optional<SmallDisk> disk;
        if (c.needsRoot && !disk.emplace(folder, 96 * 1024).mounted()) continue;
        const std::string lib = folder + "/data.lib";
        {
            LibFile build;
            ASSERT_TRUE(build.Openlib(lib));
            WriteFile(dir / "first.bin", Pattern(40 * 1024, 1));
            ASSERT_TRUE(build.AddFile(dir / "first.bin"));
        }
        const Bytes before = ReadFile(lib);
        WriteFile(dir / "second.bin", Pattern(60 * 1024, 2));
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Crossing the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
        // write() fail with EFBIG instead.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        if (!c.needsRoot) {
            rlimit small = saved;
            small.rlim_cur = 64 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        LibFile adding;
        ASSERT_TRUE(adding.Openlib(lib));
        EXPECT_THROW(adding.AddFile(dir / "second.bin"), PlatformError);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(ReadFile(lib), before);
        EXPECT_TRUE(Temporaries(folder).empty());
        EXPECT_EQ(adding.entries(), 1);
    }
}

// The size alone, 2^31 - 100, still fits a signed 32-bit field. Behind a four-entry directory and
// the three old entries it would start at 157 and end past 2^31 - 1, so start and size have to be
// checked together.
TEST_F(ArchiveSafety, AFileThatWouldOutgrowThePositionsIsRefusedUnread) {
    BuildThree();
    const Bytes before = ReadFile(archive);
    // Sparse: 2 GiB of nothing on disk.
    { std::ofstream(dir / "huge.bin").close(); }
    fs::resize_file(dir / "huge.bin", (uint64_t(1) << 31) - 100);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    EXPECT_THROW(lib.AddFile(dir / "huge.bin"), PlatformError);
    EXPECT_EQ(ReadFile(archive), before);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// Openlib accepts these archives because header and directory are whole; the damage matters once
// an entry's bytes are needed. A rewrite copies the entries it keeps, so a bad one blocks it
// unless it is the one being dropped.
TEST_F(ArchiveSafety, ADamagedEntryCanBeDeletedButNeverCarriedOver) {
    const struct {
        const char* what;
        int entry; // 0-based entry damaged
        int field; // 12: start, 16: size
        int32_t value;
        // At 120 bytes a.bin and b.bin are whole, while c.bin begins at offset 105 and keeps 15 of
        // its 30 bytes.
        size_t cut; // file cut to this length, 0 to keep it
    } cases[] = {
        {"middle entry's size past the end", 1, 16, 2000000000, 0},
        {"middle entry's start past the end", 1, 12, 5000, 0},
        {"middle entry's negative size", 1, 16, -7, 0},
        {"last entry cut short by the end of the file", 2, 0, 0, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(archive);
        BuildThree();
        Bytes bytes = ReadFile(archive);
        // Directory entries start at byte 13 and take 20 each, so entry 1's size lies at 13 + 20 +
        // 16 = 49. A field of 0 means no patch.
        if (c.field) Put32At(bytes, 13 + 20 * size_t(c.entry) + size_t(c.field), c.value);
        if (c.cut) bytes.resize(c.cut);
        WriteFile(archive, bytes);
        const std::string names[] = {"a.bin", "b.bin", "c.bin"};
        const std::string intact = names[c.entry == 0 ? 1 : 0];

        // Keeping the damaged entry is refused, whether adding or deleting.
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(archive));
        WriteFile(dir / "d.bin", Pattern(5, 9));
        EXPECT_THROW(lib.AddFile(dir / "d.bin"), PlatformError);
        EXPECT_THROW(lib.DeleteFile(intact), PlatformError);
        EXPECT_EQ(ReadFile(archive), bytes);

        // Deleting it leaves the others whole.
        lib.DeleteFile(names[c.entry]);
        LibFile after;
        ASSERT_TRUE(after.Openlib(archive));
        ASSERT_EQ(after.entries(), 2);
        EXPECT_EQ(after.filenumber(names[c.entry]), -1);
        after.ExtractFile(intact, dir / "out.bin");
        EXPECT_EQ(ReadFile(dir / "out.bin"), intact == "a.bin" ? Pattern(10, 1) : Pattern(20, 50));
    }
}

// The third argument true asks for a plain file as destination; without it links are followed.
// victim is compared before the last block, which overwrites it through link.bin on purpose.
TEST_F(ArchiveSafety, APlainFileDestinationIsNeverALinkOrAFifo) {
    NoWaitingLongerThan guard(20);
    BuildThree();
    WriteFile(dir / "victim", Pattern(7, 7));
    fs::create_symlink(dir / "victim", dir / "link.bin");
    fs::create_symlink(dir / "nowhere", dir / "dangling.bin");
    ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0644), 0);
    LibFile lib;
    ASSERT_TRUE(lib.Openlib(archive));
    for (const char* refused : {"link.bin", "dangling.bin", "fifo.bin"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(lib.ExtractFile("a.bin", dir / refused, true), PlatformError);
    }
    EXPECT_EQ(ReadFile(dir / "victim"), Pattern(7, 7));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    // A new file, and an existing longer one, are written.
    lib.ExtractFile("b.bin", dir / "new.bin", true);
    EXPECT_EQ(ReadFile(dir / "new.bin"), Pattern(20, 50));
    WriteFile(dir / "old.bin", Pattern(300, 3));
    lib.ExtractFile("a.bin", dir / "old.bin", true);
    EXPECT_EQ(ReadFile(dir / "old.bin"), Pattern(10, 1));
    // A destination given as it is may be a link; a FIFO nobody reads is an
    // error rather than a wait.
    lib.ExtractFile("a.bin", dir / "link.bin");
    EXPECT_EQ(ReadFile(dir / "victim"), Pattern(10, 1));
    EXPECT_THROW(lib.ExtractFile("a.bin", dir / "fifo.bin"), PlatformError);
}

// The last argument of PutInPlace says whether an existing file may be replaced. With false, a
// name already taken gives a false result and the file there stays. An owner of -1 is chown's
// value for leaving it as it is.
TEST_F(ArchiveSafety, ANewFileNeverReplacesOneMadeMeanwhile) {
    WriteFile(dir / "made.lib", Pattern(9, 1));
    {
        Temporary temporary;
        MakeTemporary(dir / "made.lib", temporary);
        ASSERT_TRUE(WriteAll(temporary.fd, Pattern(3, 3).data(), 3));
        EXPECT_FALSE(PutInPlace(temporary, dir / "made.lib", 0644, uid_t(-1), gid_t(-1), false));
    }
    EXPECT_EQ(ReadFile(dir / "made.lib"), Pattern(9, 1));
    {
        Temporary fresh;
        MakeTemporary(dir / "fresh.lib", fresh);
        ASSERT_TRUE(WriteAll(fresh.fd, Pattern(3, 3).data(), 3));
        EXPECT_TRUE(PutInPlace(fresh, dir / "fresh.lib", 0640, uid_t(-1), gid_t(-1), false));
    }
    EXPECT_EQ(ReadFile(dir / "fresh.lib"), Pattern(3, 3));
    EXPECT_EQ(ModeOf(dir / "fresh.lib"), 0640u);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// The answer must hold for root as well, whom the system lets write a 0444 file, so the mode bits
// themselves have to count.
TEST_F(ArchiveSafety, WritableMeansAWriteBitAndAWritableFileSystem) {
    BuildThree();
    EXPECT_TRUE(FileWritable(archive));
    ::chmod(archive.c_str(), 0444);
    EXPECT_FALSE(FileWritable(archive));
    EXPECT_NE(NotWritableReason(archive).find("read-only"), std::string::npos);
    EXPECT_FALSE(FileWritable(dir / "missing.lib"));
    if (!Root()) return;
    SmallDisk disk(dir / "mount", 64 * 1024);
    if (!disk.mounted()) return;
    WriteFile(dir / "mount/data.lib", Pattern(3, 1));
    EXPECT_TRUE(FileWritable(dir / "mount/data.lib"));
    ASSERT_TRUE(disk.MakeReadOnly());
    EXPECT_FALSE(FileWritable(dir / "mount/data.lib"));
    EXPECT_NE(NotWritableReason(dir / "mount/data.lib").find("read-only file system"),
              std::string::npos);
}

} // namespace
